#pragma once
// Factory of process-wide objects identified by a key.

namespace atut {

template <typename Key, typename T>
class FactoryInterface {
public:
    using KeyType = Key;
    using ObjectType = T;

    virtual ~FactoryInterface() = default;
    // Builds the object for key; the caller owns the result and gives it back
    // with destroy. Failures are thrown.
    virtual T* create(Key key) = 0;
    // Deletes an object made by create; null is ignored.
    virtual void destroy(T* object) = 0;
};

}  // namespace atut
