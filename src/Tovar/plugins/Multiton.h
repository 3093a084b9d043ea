#pragma once
// One object per key for the whole process, made on first use by a factory.

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "Tovar/plugins/FactoryInterface.h"
#include "Tovar/plugins/PluginKey.h"

class Plugin;

namespace atut {

template <typename Factory>
class Multiton {
public:
    using Key = typename Factory::KeyType;
    using T = typename Factory::ObjectType;

    explicit Multiton(Factory* factory) : factory_(factory) {}
    virtual ~Multiton() {
        for (auto& entry : objects_) {
            factory_->destroy(entry.second);
        }
        objects_.clear();
    }
    Multiton(const Multiton&) = delete;
    Multiton& operator=(const Multiton&) = delete;

    // The object for key, created under the lock on first use. A failed
    // creation propagates and leaves nothing cached, so a later call retries.
    T* getInstance(Key key) {
        std::lock_guard<std::mutex> lock(mutex_);
        const int32_t k = static_cast<int32_t>(key);
        auto found = objects_.find(k);
        if (found != objects_.end()) {
            return found->second;
        }
        T* object = factory_->create(key);
        try {
            objects_.emplace(k, object);
        } catch (...) {
            factory_->destroy(object);
            throw;
        }
        return object;
    }

private:
    std::map<int32_t, T*> objects_;  // keys compared as signed 32-bit integers
    std::mutex mutex_;
    Factory* factory_;
};

}  // namespace atut

namespace Tovar {

using PluginMultiton = atut::Multiton<atut::FactoryInterface<PluginKey, Plugin>>;

// The process-wide plug-in cache, bound to the process-wide PluginFactory.
PluginMultiton& pluginMultiton();

}  // namespace Tovar
