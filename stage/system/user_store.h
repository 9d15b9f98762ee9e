// The key-value user store: settings and saved games by key, kept in one SQLite file.
//
// Reads and writes go to an in-memory cache; `flush` writes everything changed since the last flush in one
// transaction, so a kill at any moment leaves either the old or the new record on disk. A file that is not a
// readable store is kept aside and replaced by an empty store; a location that cannot be written leaves the
// values in memory only. No failure reaches the caller. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace stage {

class UserStore {
public:
    /// The process-wide store; opens `defaultFilePath()` on first use (a host sets the writable folder before).
    /// Never null; lives until the process ends.
    static UserStore* getInstance();
    /// "<FileUtils writable path>/UserDefault.sqlite".
    static std::string defaultFilePath();

    /// A store with no file (values in memory) until `openFile`. The game uses `getInstance` instead.
    UserStore();
    ~UserStore();
    UserStore(const UserStore&) = delete;
    UserStore& operator=(const UserStore&) = delete;

    /// Closes the current store and opens the file at `path` (tests, hosts), creating it and its directory when
    /// absent. A file that is not a readable store is renamed "<path>.broken-<n>" (smallest free n >= 1) and an
    /// empty store starts in its place. Returns false if it had to start empty because the file could not be
    /// opened at all (then values live in memory only).
    bool openFile(const std::string& path);
    /// Closes the file. Values set since the last flush are dropped; the store is then empty and in memory.
    void close();

    /// "true" or "false" as stored; anything else, or no value, yields `defaultValue`.
    bool getBoolForKey(const std::string& key, bool defaultValue = false);
    /// A stored decimal ("-12", "+7"); a number beyond the int range saturates to INT_MIN or INT_MAX. Anything
    /// else (empty, "abc", "12abc", " 12", "1.5"), or no value, yields `defaultValue`.
    int getIntegerForKey(const std::string& key, int defaultValue = 0);
    /// The stored text as it stands, whatever was stored under the key; `defaultValue` when absent.
    std::string getStringForKey(const std::string& key, const std::string& defaultValue = "");
    /// Sets take effect for reads at once and reach the file at the next `flush`.
    void setBoolForKey(const std::string& key, bool value);
    void setIntegerForKey(const std::string& key, int value);
    void setStringForKey(const std::string& key, const std::string& value);
    bool hasKey(const std::string& key);
    /// The key reads as absent at once and is deleted from the file at the next `flush`.
    void removeKey(const std::string& key);
    /// Writes every change since the last flush in one transaction, durable when it returns. On a write error
    /// the changes stay pending (the next flush tries again) and one line is logged per opened file.
    void flush();

    /// The file being used; empty when the store is in memory only.
    std::string getFilePath() const;
    /// Whether `flush` writes to a file (false: values live in memory only).
    bool isPersistent() const;

private:
    class Connection;

    const std::string* find(const std::string& key) const;
    void put(const std::string& key, std::optional<std::string> value);
    void reportWriteFailure(const char* reason);

    std::unique_ptr<Connection> connection_;  // null: memory only
    std::string path_;
    // What the file holds (or, in memory only, what was flushed), and the changes since the last flush
    // (nullopt: removed).
    std::unordered_map<std::string, std::string> stored_;
    std::unordered_map<std::string, std::optional<std::string>> pending_;
    bool writeFailureLogged_ = false;
};

}  // namespace stage
