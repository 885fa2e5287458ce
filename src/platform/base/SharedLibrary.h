// A system library opened when first needed rather than linked, so that a program that never uses it holds
// none of it: its functions are looked up by name.
#pragma once

#include <dlfcn.h>

namespace lumetto {

class SharedLibrary {
public:
    // Closed when the library cannot be opened. It stays loaded for the life of the program.
    explicit SharedLibrary(const char* soname) : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}

    bool isOpen() const { return handle_ != nullptr; }
    // Sets `function` to the named symbol; false, with `function` null, when it is missing.
    template <class Function>
    bool find(Function*& function, const char* name) const {
        function = handle_ ? reinterpret_cast<Function*>(dlsym(handle_, name)) : nullptr;
        return function != nullptr;
    }

private:
    void* handle_;
};

}  // namespace lumetto
