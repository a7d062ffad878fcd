#pragma once

#include <shared_mutex>
#include <unordered_set>

namespace ofxhost {

// The live objects of one kind, so that a handle coming back from a plug-in can be checked before
// it is dereferenced: a stale or garbage handle gets kOfxStatErrBadHandle instead of a crash.
// Thread safety: `mutex_` guards `live_`; lookups take it shared.
template <class T>
class HandleRegistry {
public:
    static HandleRegistry& instance()
    {
        static HandleRegistry registry;
        return registry;
    }
    void add(const T* object)
    {
        std::unique_lock lock(mutex_);
        live_.insert(object);
    }
    void remove(const T* object)
    {
        std::unique_lock lock(mutex_);
        live_.erase(object);
    }
    T* find(const void* handle) const
    {
        if (!handle)
            return nullptr;
        std::shared_lock lock(mutex_);
        auto it = live_.find(static_cast<const T*>(handle));
        return it == live_.end() ? nullptr : const_cast<T*>(*it);
    }

private:
    mutable std::shared_mutex mutex_;
    std::unordered_set<const T*> live_;
};

} // namespace ofxhost
