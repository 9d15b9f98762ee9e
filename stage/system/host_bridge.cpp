/*
 * Calls static Java methods, or C++ functions registered in their place, by class path, name and
 * JNI signature. findStaticMethod picks the source: with a Java VM set it asks JNI alone, without
 * one it searches the registered answers. The caller gets a StaticMethod holding a JNI handle or a
 * copy of the answer, or nothing when the lookup failed. Its calls compare signatures first, then
 * run what it holds, and turn an exception into a log line and a plain result such as false or no
 * text. The VM pointer, the answers and the set of logged failures are shared by the whole
 * process.
 */
#include "stage/system/host_bridge.h"

#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "stage/base/log.h"
#include "stage/system/host_bridge_utf.h"

namespace stage {

namespace {

constexpr const char* kTag = "HostBridge";
// JNI signatures: argument types in parentheses, then the return type, with Z for boolean and V
// for void. The register functions and the calls share these strings, and they are matched as
// exact text.
constexpr const char* kBooleanSignature = "()Z";
constexpr const char* kStringSignature = "()Ljava/lang/String;";
constexpr const char* kVoidSignature = "()V";
constexpr const char* kVoidBoolSignature = "(Z)V";

using MethodKey = std::tuple<std::string, std::string, std::string>;  // class path, name, signature

struct BridgeState {
    // Atomic, so getJavaVM reads it without taking the mutex.
    std::atomic<JavaVM*> vm{nullptr};
    std::mutex mutex;  // guards the two containers
    std::map<MethodKey, HostAnswer> answers;
    // Descriptions of lookups already reported; setJavaVM and clearRegistrations empty it, after
    // which each may be logged once more.
    std::set<std::string> loggedFailures;
};

// Built on first use, so answers can be registered from static initialisers in other files,
// whatever their order.
BridgeState& state() {
    static BridgeState s;
    return s;
}

// "com/example/Host", "isOnline" and "()Z" give "com/example/Host.isOnline()Z". With the signature
// in it, overloads are reported separately.
std::string describe(const std::string& classPath, const std::string& name, const std::string& signature) {
    return classPath + "." + name + signature;
}

// Takes the mutex, which is not recursive, so the caller must not hold it. Only the description is
// remembered: the same lookup failing later for another reason stays silent.
void logFailedLookupOnce(const std::string& description, const std::string& reason) {
    BridgeState& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.loggedFailures.insert(description).second) return;
    }
    logTagged(kTag, "cannot find %s: %s", description.c_str(), reason.c_str());
}

// A thread that the bridge attached to the VM is detached when it ends, or the VM could not shut down.
struct ThreadAttachment {
    // Stays null on a thread that was already attached by someone else, which the destructor then
    // leaves attached.
    JavaVM* vm = nullptr;
    ~ThreadAttachment() {
        if (vm) vm->DetachCurrentThread();
    }
};
thread_local ThreadAttachment threadAttachment;

// A JNIEnv belongs to one thread, so it is asked for at each lookup and not kept in the shared
// state.
JNIEnv* environmentOfThisThread(JavaVM* vm) {
    void* env = nullptr;
    const jint got = vm->GetEnv(&env, JNI_VERSION_1_6);
    if (got == JNI_OK) return static_cast<JNIEnv*>(env);
    // Only a detached thread can be helped by attaching; another failure, such as an unsupported
    // version, ends here.
    if (got != JNI_EDETACHED) return nullptr;
    JNIEnv* attached = nullptr;
#ifdef __ANDROID__
    // Android's JNI header declares this parameter as JNIEnv**, the desktop one as void**.
    const jint result = vm->AttachCurrentThread(&attached, nullptr);
#else
    const jint result = vm->AttachCurrentThread(reinterpret_cast<void**>(&attached), nullptr);
#endif
    if (result != JNI_OK) return nullptr;
    threadAttachment.vm = vm;
    return attached;
}

// Clears the pending exception and returns its toString(); nullopt when none was pending.
std::optional<std::string> takePendingException(JNIEnv* env) {
    jthrowable thrown = env->ExceptionOccurred();
    if (!thrown) return std::nullopt;
    // Cleared before anything else, since the calls below may not be made while an exception is
    // pending.
    env->ExceptionClear();
    std::string text = "an exception";
    jclass throwableClass = env->GetObjectClass(thrown);
    jmethodID toString = env->GetMethodID(throwableClass, "toString", "()Ljava/lang/String;");
    if (toString) {
        auto described = static_cast<jstring>(env->CallObjectMethod(thrown, toString));
        // The check comes first: after a throw the returned reference means nothing.
        if (!env->ExceptionCheck() && described) text = HostBridge::toUtf8(env, described);
        if (described) env->DeleteLocalRef(described);
    }
    env->ExceptionClear();  // toString itself may have thrown
    // Local references are freed by hand: on an attached native thread there is no return to Java
    // that would free them.
    env->DeleteLocalRef(throwableClass);
    env->DeleteLocalRef(thrown);
    return text;
}

// Adds the exception's text in parentheses and clears it, so a failed lookup leaves nothing
// pending.
std::string withException(std::string reason, JNIEnv* env) {
    if (std::optional<std::string> thrown = takePendingException(env)) reason += " (" + *thrown + ")";
    return reason;
}

void registerAnswer(const std::string& classPath, const std::string& name, const char* signature, HostAnswer answer) {
    BridgeState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Registering the same class, name and signature again replaces the earlier answer.
    s.answers.insert_or_assign(MethodKey{classPath, name, signature}, std::move(answer));
}

}  // namespace

// --- StaticMethod -------------------------------------------------------------------------------------------

HostBridge::StaticMethod::StaticMethod(std::string description, std::string signature, Jni jni)
    : description_(std::move(description)), signature_(std::move(signature)), jni_(jni) {}

// Each of these two constructors fills one of jni_ and answer_ and leaves the other empty, which
// is how the calls tell the two sources apart.
HostBridge::StaticMethod::StaticMethod(std::string description, std::string signature, HostAnswer answer)
    : description_(std::move(description)), signature_(std::move(signature)), answer_(std::move(answer)) {}

// Frees the class reference through the JNIEnv of the lookup. Both are valid only on that thread,
// so the object must be used and destroyed there.
HostBridge::StaticMethod::~StaticMethod() { releaseClass(); }

// A moved-from optional still holds a value, so exchange empties the source; otherwise both
// destructors would free the same class reference.
HostBridge::StaticMethod::StaticMethod(StaticMethod&& other) noexcept
    : description_(std::move(other.description_)),
      signature_(std::move(other.signature_)),
      jni_(std::exchange(other.jni_, std::nullopt)),
      answer_(std::exchange(other.answer_, std::nullopt)) {}

HostBridge::StaticMethod& HostBridge::StaticMethod::operator=(StaticMethod&& other) noexcept {
    // On self-assignment, releaseClass would throw away the very method about to be moved.
    if (this != &other) {
        releaseClass();
        description_ = std::move(other.description_);
        signature_ = std::move(other.signature_);
        jni_ = std::exchange(other.jni_, std::nullopt);
        answer_ = std::exchange(other.answer_, std::nullopt);
    }
    return *this;
}

HostBridge::StaticMethod::operator bool() const { return jni_.has_value() || answer_.has_value(); }

void HostBridge::StaticMethod::releaseClass() {
    if (jni_ && jni_->cls) jni_->env->DeleteLocalRef(jni_->cls);
    // Clearing both makes the object test false, so a later call is refused by accepts.
    jni_.reset();
    answer_.reset();
}

// JNI does not compare a call with the method's real signature, so a mismatch is stopped here,
// before it reaches the VM. An empty method is refused without a log line, as its failed lookup
// was already reported.
bool HostBridge::StaticMethod::accepts(const char* callSignature) const {
    if (!*this) return false;
    if (signature_ == callSignature) return true;
    logTagged(kTag, "%s called as %s: not called", description_.c_str(), callSignature);
    return false;
}

// A host method that threw must leave nothing pending: any later JNI call would be undefined.
void HostBridge::StaticMethod::clearPendingException(const char* what) const {
    if (std::optional<std::string> thrown = takePendingException(jni_->env)) {
        logTagged(kTag, "%s threw %s; %s", description_.c_str(), thrown->c_str(), what);
    }
}

namespace {

// Runs a registered answer; one that throws counts as a failed call, as a Java exception does.
template <class Call>
void runAnswer(const std::string& description, Call&& call) {
    // The callers assign their result inside `call`, so after a throw it keeps its starting value,
    // false or no text.
    try {
        call();
    } catch (const std::exception& error) {
        logTagged(kTag, "%s threw %s", description.c_str(), error.what());
    } catch (...) {
        logTagged(kTag, "%s threw an exception", description.c_str());
    }
}

}  // namespace

bool HostBridge::StaticMethod::callBoolean() {
    if (!accepts(kBooleanSignature)) return false;
    if (answer_) {
        bool result = false;
        runAnswer(description_, [&] { result = std::get<std::function<bool()>>(*answer_)(); });
        return result;
    }
    const jboolean result = jni_->env->CallStaticBooleanMethod(jni_->cls, jni_->method);
    // Checked before the result is used, because the value returned by a call that threw has no
    // meaning.
    if (jni_->env->ExceptionCheck()) {
        clearPendingException("answering false");
        return false;
    }
    return result != JNI_FALSE;
}

// A null Java string gives nullopt, like a failed call, while an empty one gives a present but
// empty text.
std::optional<std::string> HostBridge::StaticMethod::callString() {
    if (!accepts(kStringSignature)) return std::nullopt;
    if (answer_) {
        std::optional<std::string> result;
        runAnswer(description_, [&] { result = std::get<std::function<std::optional<std::string>()>>(*answer_)(); });
        return result;
    }
    JNIEnv* env = jni_->env;
    jobject result = env->CallStaticObjectMethod(jni_->cls, jni_->method);
    if (env->ExceptionCheck()) {
        clearPendingException("answering no text");
        return std::nullopt;
    }
    if (!result) return std::nullopt;
    std::string text = toUtf8(env, static_cast<jstring>(result));
    // Freed at once, so repeated calls from a long-running native function do not pile up local
    // references.
    env->DeleteLocalRef(result);
    return text;
}

void HostBridge::StaticMethod::callVoid() {
    if (!accepts(kVoidSignature)) return;
    if (answer_) {
        runAnswer(description_, [&] { std::get<std::function<void()>> (*answer_)(); });
        return;
    }
    jni_->env->CallStaticVoidMethod(jni_->cls, jni_->method);
    // Does nothing when no exception is pending, so no check is needed before it.
    clearPendingException("ignored");
}

void HostBridge::StaticMethod::callVoid(bool argument) {
    // A method looked up as "()V" is refused here, and one looked up as "(Z)V" is refused by the
    // overload without an argument.
    if (!accepts(kVoidBoolSignature)) return;
    if (answer_) {
        runAnswer(description_, [&] { std::get<std::function<void(bool)>> (*answer_)(argument); });
        return;
    }
    // JNI takes the arguments as varargs, unchecked against the signature, so the value is given
    // the matching Java type first.
    const jboolean value = argument ? JNI_TRUE : JNI_FALSE;
    jni_->env->CallStaticVoidMethod(jni_->cls, jni_->method, value);
    clearPendingException("ignored");
}

// --- HostBridge ---------------------------------------------------------------------------------------------

HostBridge::StaticMethod HostBridge::findStaticMethod(const std::string& classPath, const std::string& name,
                                                      const std::string& signature) {
    const std::string description = describe(classPath, name, signature);
    // Once a VM is set the registered answers are not consulted, even when the class or the method
    // is missing.
    if (JavaVM* vm = getJavaVM()) {
        JNIEnv* env = environmentOfThisThread(vm);
        if (!env) {
            logFailedLookupOnce(description, "this thread cannot reach the Java VM");
            return {};
        }
        // Left by other native code, it would make every JNI call below undefined.
        if (std::optional<std::string> stale = takePendingException(env)) {
            logTagged(kTag, "cleared %s left pending before looking up %s", stale->c_str(), description.c_str());
        }
        // JNI wants the class path with slashes, as in "com/example/Host".
        jclass cls = env->FindClass(classPath.c_str());
        if (!cls) {
            logFailedLookupOnce(description, withException("class not found", env));
            return {};
        }
        jmethodID method = env->GetStaticMethodID(cls, name.c_str(), signature.c_str());
        if (!method) {
            logFailedLookupOnce(description, withException("no such static method", env));
            env->DeleteLocalRef(cls);
            return {};
        }
        // The class reference passes to the StaticMethod, which frees it. Holding it also keeps
        // the class loaded, and the method ID is valid only that long.
        return StaticMethod(description, signature, StaticMethod::Jni{env, cls, method});
    }

    BridgeState& s = state();
    // A unique_lock, because it has to be released before the end of the function.
    std::unique_lock<std::mutex> lock(s.mutex);
    const auto found = s.answers.find(MethodKey{classPath, name, signature});
    if (found != s.answers.end()) {
        // A copy: the answer may be replaced or cleared while the caller still holds the method.
        return StaticMethod(description, signature, found->second);
    }
    // Collects the other signatures under this name for the log. Keys sort by class, name and
    // signature, and the empty signature sorts first, so lower_bound lands on the name's first
    // entry and the loop stops at the next name.
    std::string otherSignatures;
    for (auto it = s.answers.lower_bound(MethodKey{classPath, name, ""});
         it != s.answers.end() && std::get<0>(it->first) == classPath && std::get<1>(it->first) == name; ++it) {
        otherSignatures += " " + std::get<2>(it->first);
    }
    // logFailedLookupOnce locks the same mutex, so holding it here would deadlock.
    lock.unlock();
    // Looking up "()Z" when only a void answer exists logs "registered only as ()V".
    logFailedLookupOnce(description, otherSignatures.empty() ? "no Java VM and no registered answer"
                                                             : "registered only as" + otherSignatures);
    return {};
}

void HostBridge::setJavaVM(JavaVM* vm) {
    BridgeState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.vm = vm;
    // Lookups that failed before now go to another source, so their failures are worth a new line.
    s.loggedFailures.clear();
}

JavaVM* HostBridge::getJavaVM() { return state().vm; }

namespace {

// Each answer names its alternative: picking it by conversion makes older standard libraries (emscripten's)
// try every std::function alternative, and fail on the one returning std::optional.
template <typename Answer>
HostAnswer answerOf(Answer answer) {
    return HostAnswer(std::in_place_type<Answer>, std::move(answer));
}

}  // namespace

void HostBridge::registerBoolean(const std::string& classPath, const std::string& name, std::function<bool()> answer) {
    // The signature is fixed by the type of the answer, so only a lookup with exactly "()Z" finds
    // it.
    registerAnswer(classPath, name, kBooleanSignature, answerOf(std::move(answer)));
}

void HostBridge::registerString(const std::string& classPath, const std::string& name,
                                std::function<std::optional<std::string>()> answer) {
    registerAnswer(classPath, name, kStringSignature, answerOf(std::move(answer)));
}

void HostBridge::registerVoid(const std::string& classPath, const std::string& name, std::function<void()> answer) {
    registerAnswer(classPath, name, kVoidSignature, answerOf(std::move(answer)));
}

void HostBridge::registerVoidBool(const std::string& classPath, const std::string& name,
                                  std::function<void(bool)> answer) {
    // The signature is part of the key, so this and a registerVoid answer can stand under the same
    // name.
    registerAnswer(classPath, name, kVoidBoolSignature, answerOf(std::move(answer)));
}

// Methods already handed out hold their own copies and still work; the VM stays set.
void HostBridge::clearRegistrations() {
    BridgeState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.answers.clear();
    s.loggedFailures.clear();
}

// Must be called with no exception pending, since reading the length is itself a JNI call; the
// callers above check first. It leaves none pending either, giving empty text if the copy fails.
std::string HostBridge::toUtf8(JNIEnv* env, jstring text) {
    static_assert(std::is_same_v<jchar, std::uint16_t>, "Java chars are UTF-16 code units");
    if (!env || !text) return {};
    // The UTF-16 units, not GetStringUTFChars: its modified UTF-8 splits characters outside the basic plane into
    // two three-byte surrogates. A copied region also leaves nothing to release.
    std::vector<jchar> units(static_cast<std::size_t>(env->GetStringLength(text)));
    env->GetStringRegion(text, 0, static_cast<jsize>(units.size()), units.data());
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return {};
    }
    return utf16ToUtf8(units.data(), units.size());
}

}  // namespace stage

// Called by the Java VM that loads the module: from then on every lookup goes through it.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
    stage::HostBridge::setJavaVM(vm);
    // Tells the VM which JNI version the module needs, the same one that environmentOfThisThread
    // asks for.
    return JNI_VERSION_1_6;
}
