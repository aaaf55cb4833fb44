// The base library's two singleton forms (header-only templates).
#pragma once

namespace qen {
// The instance registers itself when constructed and clears the registration
// when destroyed; its owner creates and deletes it.
// The registration keeps the base subobject and converts it to T only when
// asked: while T is still being built (or already torn down) the conversion
// would not be valid.
template <class T>
class SingletonEx {
public:
    static T& getInstance() { return *getInstancePtr(); }
    static T* getInstancePtr() { return _instance ? static_cast<T*>(_instance) : nullptr; }

    inline static SingletonEx* _instance = nullptr;

protected:
    SingletonEx() { _instance = this; }
    ~SingletonEx() {
        if (_instance == this) _instance = nullptr;
    }
    SingletonEx(const SingletonEx&) = delete;
    SingletonEx& operator=(const SingletonEx&) = delete;
};

// Created on first use and deleted when the module unloads. `releaseInstance`
// stands for the unload (tests reset process state with it).
template <class T, int N = 1>
class Singleton {
public:
    static T& getInstance() {
        if (!holder().instance) holder().instance = new T();
        return *holder().instance;
    }
    static T* getInstancePtr() { return holder().instance; }
    // As getInstance, but null (and nothing kept) when the object could not be
    // allocated: the library's operator new returns null instead of throwing.
    static T* getInstancePtrCreate() {
        if (!holder().instance) holder().instance = new T();
        return holder().instance;
    }
    static void releaseInstance() {
        T* p = holder().instance;
        holder().instance = nullptr;
        delete p;
    }

private:
    struct Holder {
        T* instance = nullptr;
        ~Holder() {
            T* p = instance;
            instance = nullptr;
            delete p;
        }
    };
    static Holder& holder() {
        static Holder h;
        return h;
    }
};
}  // namespace qen
