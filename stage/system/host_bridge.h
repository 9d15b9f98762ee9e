// Calls into the host application's static methods: through JNI when a Java VM is known, otherwise through
// answers that a native host registered under the same class path, method name and JNI signature.
#pragma once

// The module's exported native entry points take JNIEnv*, jclass and jobject: this header gives them those types.
#include <jni.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace stage {

/// One answer of the in-process transport, by call kind.
using HostAnswer = std::variant<std::function<bool()>, std::function<std::optional<std::string>()>,
                                std::function<void()>, std::function<void(bool)>>;

class HostBridge {
public:
    /// A static host method found by class path, method name and JNI signature; empty (false) when the lookup
    /// failed. Use it on the thread that found it (it holds that thread's JNI environment), and before the VM
    /// or the registration it came from goes away.
    class StaticMethod {
    public:
        StaticMethod() = default;
        ~StaticMethod();
        StaticMethod(StaticMethod&& other) noexcept;
        StaticMethod& operator=(StaticMethod&& other) noexcept;
        StaticMethod(const StaticMethod&) = delete;
        StaticMethod& operator=(const StaticMethod&) = delete;

        explicit operator bool() const;
        /// Calls a "()Z" method; false when empty, when the signature is another one, or when the method threw.
        bool callBoolean();
        /// Calls a "()Ljava/lang/String;" method: its text as UTF-8; nullopt for a null reference, when empty,
        /// for another signature, or when the method threw.
        std::optional<std::string> callString();
        /// Calls a "()V" method; does nothing when empty or for another signature.
        void callVoid();
        /// Calls a "(Z)V" method with `argument`; does nothing when empty or for another signature.
        void callVoid(bool argument);
        /// Releases the local class reference (JNI DeleteLocalRef; a registered answer holds none); the method is
        /// empty afterwards. The destructor does it when it was not done.
        void releaseClass();

    private:
        friend class HostBridge;
        struct Jni {
            JNIEnv* env = nullptr;
            jclass cls = nullptr;
            jmethodID method = nullptr;
        };
        StaticMethod(std::string description, std::string signature, Jni jni);
        StaticMethod(std::string description, std::string signature, HostAnswer answer);
        bool accepts(const char* callSignature) const;
        void clearPendingException(const char* what) const;

        std::string description_;  // e.g. "com/x/Host.isShowBanner()Z", for log lines
        std::string signature_;
        std::optional<Jni> jni_;
        std::optional<HostAnswer> answer_;
    };

    /// Looks up a static method: through JNI when a VM is set (attaching the calling thread when needed),
    /// otherwise in the registered answers. A failed lookup yields an empty method and is logged once per
    /// class, name and signature.
    static StaticMethod findStaticMethod(const std::string& classPath, const std::string& name,
                                         const std::string& signature);

    /// The VM that look-ups go through (null: the registered answers). Not owned. Forgets which failures were
    /// logged, as a new transport may fail differently.
    static void setJavaVM(JavaVM* vm);
    /// The VM set by `setJavaVM` or by the module's loading (JNI_OnLoad); null when there is none.
    static JavaVM* getJavaVM();

    /// The in-process transport: `answer` is called for each call of the method, on the calling thread. Each
    /// kind implies its signature: Boolean "()Z", String "()Ljava/lang/String;" (nullopt stands for a null
    /// reference), Void "()V", VoidBool "(Z)V". Registering the same class, name and signature again replaces
    /// the answer.
    static void registerBoolean(const std::string& classPath, const std::string& name, std::function<bool()> answer);
    static void registerString(const std::string& classPath, const std::string& name,
                               std::function<std::optional<std::string>()> answer);
    static void registerVoid(const std::string& classPath, const std::string& name, std::function<void()> answer);
    static void registerVoidBool(const std::string& classPath, const std::string& name,
                                 std::function<void(bool)> answer);
    /// Removes every registered answer and forgets which failures were logged.
    static void clearRegistrations();

    /// UTF-8 text of a Java string, decoded from its UTF-16 (lone surrogates become U+FFFD); empty for null.
    /// Leaves no exception pending.
    static std::string toUtf8(JNIEnv* env, jstring text);
};

}  // namespace stage
