// A Java VM for the bridge tests, started once per process, and the tests' handle on the Java host class.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "stage/system/host_bridge.h"

namespace stage::bridge_test {

inline const std::string kHost = "com/moql/pinebridge/PlatformHandler";

// What the VM prints (its -Xcheck:jni warnings among it), kept for the tests to look at.
inline std::mutex vmOutputMutex;
inline std::string vmOutput;

// The VM's own printf-style format and its arguments: marked so, the compiler checks the forwarding.
__attribute__((format(printf, 2, 0))) inline jint JNICALL keepVmOutput(FILE* /*stream*/, const char* format,
                                                                       va_list args) {
    char line[2048];
    const int n = std::vsnprintf(line, sizeof line, format, args);
    std::lock_guard<std::mutex> lock(vmOutputMutex);
    vmOutput += line;
    return n;
}

inline std::string takeVmOutput() {
    std::lock_guard<std::mutex> lock(vmOutputMutex);
    return std::exchange(vmOutput, {});
}

/// The process's VM: one already running (a process can hold only one) or a new one.
inline JavaVM* startVm() {
    static JavaVM* vm = []() -> JavaVM* {
        JavaVM* existing = nullptr;
        jsize count = 0;
        if (JNI_GetCreatedJavaVMs(&existing, 1, &count) == JNI_OK && count > 0) return existing;
        std::string classPath = std::string("-Djava.class.path=") + LUDO_BRIDGE_CLASS_DIR;
        std::string checkJni = "-Xcheck:jni";
        std::string hook = "vfprintf";
        JavaVMOption options[] = {{classPath.data(), nullptr},
                                  {checkJni.data(), nullptr},
                                  {hook.data(), reinterpret_cast<void*>(&keepVmOutput)}};
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_6;
        args.nOptions = static_cast<jint>(std::size(options));
        args.options = options;
        args.ignoreUnrecognized = JNI_FALSE;
        JavaVM* created = nullptr;
        JNIEnv* env = nullptr;
        return JNI_CreateJavaVM(&created, reinterpret_cast<void**>(&env), &args) == JNI_OK ? created : nullptr;
    }();
    return vm;
}

// The test's own view of the Java host class: configures its answers and reads what it recorded.
class JavaHost {
public:
    explicit JavaHost(JNIEnv* env) : env_(env) {}

    void reset() { callStatic("reset", "()V"); }
    void answer(const std::string& method, bool value) {
        callStatic("answer", "(Ljava/lang/String;Z)V", javaText(method), static_cast<jboolean>(value));
    }
    /// Null: the query returns a null reference.
    void answer(const std::string& method, const std::u16string* utf16) {
        callStatic(
            "answer", "(Ljava/lang/String;Ljava/lang/String;)V", javaText(method),
            utf16 ? env_->NewString(reinterpret_cast<const jchar*>(utf16->data()), static_cast<jsize>(utf16->size()))
                  : nullptr);
    }
    void setFailing(const std::string& method, bool fails) {
        callStatic("setFailing", "(Ljava/lang/String;Z)V", javaText(method), static_cast<jboolean>(fails));
    }
    std::vector<std::string> takeCalls() {
        std::vector<std::string> calls;
        auto array = static_cast<jobjectArray>(callStaticObject("takeCalls", "()[Ljava/lang/String;"));
        for (jsize i = 0; array && i < env_->GetArrayLength(array); ++i) {
            auto element = static_cast<jstring>(env_->GetObjectArrayElement(array, i));
            calls.push_back(HostBridge::toUtf8(env_, element));
            env_->DeleteLocalRef(element);
        }
        env_->DeleteLocalRef(array);
        return calls;
    }

private:
    jstring javaText(const std::string& ascii) { return env_->NewStringUTF(ascii.c_str()); }

    jclass hostClass() {
        jclass cls = env_->FindClass(kHost.c_str());
        EXPECT_NE(cls, nullptr) << "the host class is not on the VM's class path";
        return cls;
    }

    template <class... Args>
    void callStatic(const char* name, const char* signature, Args... args) {
        jclass cls = hostClass();
        jmethodID method = env_->GetStaticMethodID(cls, name, signature);
        ASSERT_NE(method, nullptr) << name << signature;
        env_->CallStaticVoidMethod(cls, method, args...);
        ASSERT_FALSE(env_->ExceptionCheck()) << name;
        (deleteIfReference(args), ...);
        env_->DeleteLocalRef(cls);
    }

    template <class T>
    void deleteIfReference(T arg) {
        if constexpr (std::is_pointer_v<T>) {
            if (arg) env_->DeleteLocalRef(arg);
        }
    }

    jobject callStaticObject(const char* name, const char* signature) {
        jclass cls = hostClass();
        jmethodID method = env_->GetStaticMethodID(cls, name, signature);
        jobject result = env_->CallStaticObjectMethod(cls, method);
        EXPECT_FALSE(env_->ExceptionCheck()) << name;
        env_->DeleteLocalRef(cls);
        return result;
    }

    JNIEnv* env_;
};

}  // namespace stage::bridge_test
