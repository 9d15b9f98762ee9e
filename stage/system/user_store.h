// The key-value user store: settings and saved games by key, kept in one SQLite file.
//
// Reads and writes go to an in-memory cache; `flush` writes everything changed since the last flush in one
// transaction, so a kill at any moment leaves either the old or the new record on disk. The record carries a
// revision: a flush writes only over the revision this run read, so that two runs on one store never roll each
// other back. A file that is not a readable store is kept aside, or deleted where it cannot be, and replaced by an
// empty store. A file that cannot be opened (locked by another program, a folder without write permission, a full
// disk) is tried again at each flush and `ensureOpen`; until then the values live in memory and changes stay
// pending. No failure throws. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace stage {

class UserStore {
public:
    /// What opening did with a file that was not a readable store.
    enum class OpenNotice { None, KeptAside, Dropped };

    /// The process-wide store; opens `defaultFilePath()` on first use (a host sets the writable folder before).
    /// Never null; lives until the process ends.
    static UserStore* getInstance();
    /// Returns the process-wide store to its state before first use: closed (values set since the last flush
    /// are dropped), so that the next getInstance opens `defaultFilePath()` afresh. Opens and creates nothing.
    static void resetInstance();
    /// "<FileUtils writable path>/UserDefault.sqlite".
    static std::string defaultFilePath();

    /// A store with no file (values in memory) until `openFile`. The game uses `getInstance` instead.
    UserStore();
    ~UserStore();
    UserStore(const UserStore&) = delete;
    UserStore& operator=(const UserStore&) = delete;

    /// Closes the current store and opens the file at `path` (tests, hosts), creating it and its directory when
    /// absent. A file that is not a readable store is renamed "<path>.broken-<n>" (smallest free n >= 1), or
    /// deleted where it cannot be (a name too long for the folder, a page's storage too full for a copy), and an
    /// empty store starts in its place. Returns false if it had to start empty because the file could not be
    /// opened at all (then values live in memory until a later `ensureOpen` or `flush` opens it).
    bool openFile(const std::string& path);
    /// Closes the file. Values set since the last flush are dropped; the store is then empty and in memory, and
    /// no file is tried again.
    void close();

    /// Whether the values read are those of the file asked for, trying once more to open it when it could not be
    /// opened before. True for a store without a file by design. A caller that must not write over values it has
    /// never seen checks this first.
    bool ensureOpen();
    /// What became of a file at the path of the last `openFile` that was not a readable store, told once: then
    /// None until another open meets one.
    OpenNotice takeOpenNotice();

    /// A boolean as people write it: "true"/"false" in any case, or "1"/"0", with surrounding blanks; anything
    /// else, or no value, yields `defaultValue`. Written as "true" or "false".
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
    /// Writes every change since the last flush in one transaction, durable when it returns; opens the file
    /// first when it could not be opened before. On a write error, or while the file cannot be opened, the
    /// changes stay pending (the next flush tries again) and one line is logged per cause. True when nothing
    /// is left pending (always, for a store without a file by design).
    bool flush();

    /// Re-reads the record when another run has written it since (a page's other tab, another program on the same
    /// folder); true when it did. Changes not yet flushed stay pending over the newer values.
    bool reload();
    /// Counts the newer records read in place of this run's (by reload, or by a flush that found the store written
    /// by another run since it was read: that flush drops its changes and answers false). What holds a copy of the
    /// values reads them again when it changes.
    std::uint64_t generation() const { return generation_; }
    /// Whether a flush of this run has given way to another run's record since the store was opened.
    bool wasSuperseded() const { return superseded_; }

    /// The file being used; empty when the store is in memory only.
    std::string getFilePath() const;
    /// The file asked for by `openFile`, whether or not it could be opened; empty when none was.
    std::string getRequestedFilePath() const { return requestedPath_; }
    /// Whether `flush` writes to a file (false: values live in memory only).
    bool isPersistent() const;

private:
    class Connection;
    enum class WriteOutcome { Written, Superseded, Failed };

    static UserStore& processStore();

    const std::string* find(const std::string& key) const;
    void put(const std::string& key, std::optional<std::string> value);
    void reportWriteFailure(const char* reason);
    bool tryOpen();
    bool clearAway(const std::string& reason, std::string& done);
    void takeNewerRecord(std::unordered_map<std::string, std::string> values);

    std::unique_ptr<Connection> connection_;  // null: memory only
    std::string path_;
    std::string requestedPath_;  // kept while the file cannot be opened, so that it is tried again
    std::string openFailure_;    // the last reason logged for not opening it (each new reason is logged once)
    // What the file holds (or, in memory only, what was flushed), and the changes since the last flush
    // (nullopt: removed).
    std::unordered_map<std::string, std::string> stored_;
    std::unordered_map<std::string, std::optional<std::string>> pending_;
    bool writeFailureLogged_ = false;
    std::uint64_t revision_ = 0;    // the record's revision as this run read or wrote it
    std::uint64_t generation_ = 0;  // newer records read in place of this run's
    bool superseded_ = false;
    OpenNotice openNotice_ = OpenNotice::None;
};

}  // namespace stage
