// lib/runtime-compat's _dl_find_object, which the bundle's binaries carry in place of glibc 2.35's (this
// program links it the same way; <dlfcn.h> declares it), against glibc's own on this machine, which has
// it: the same object range and unwind segment for addresses in this program, in the C and maths
// libraries and in a library loaded on demand; no object for an address nothing is loaded at. And an
// exception thrown and caught through the static unwinder.

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

using FindObject = int (*)(void*, struct dl_find_object*);

int localFunction(int x)
{
    return x + 1;
}

TEST(RuntimeCompat, FindsTheObjectAsGlibcDoes)
{
    const auto glibc = reinterpret_cast<FindObject>(dlsym(RTLD_DEFAULT, "_dl_find_object"));
    if (glibc == nullptr || glibc == &_dl_find_object)
        GTEST_SKIP() << "this glibc has no _dl_find_object of its own";
    void* opened = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(opened, nullptr) << dlerror();
    const struct {
        const char* name;
        void* address;
    } cases[] = {
        {"this program", reinterpret_cast<void*>(&localFunction)},
        {"the C library", dlsym(RTLD_DEFAULT, "printf")},
        {"the maths library", dlsym(RTLD_DEFAULT, "cos")},
        {"a library loaded on demand", dlsym(opened, "zlibVersion")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.address, nullptr);
        struct dl_find_object ours {
        }, theirs{};
        ASSERT_EQ(glibc(c.address, &theirs), 0);
        ASSERT_EQ(_dl_find_object(c.address, &ours), 0);
        EXPECT_EQ(ours.dlfo_map_start, theirs.dlfo_map_start);
        EXPECT_EQ(ours.dlfo_map_end, theirs.dlfo_map_end);
        EXPECT_EQ(ours.dlfo_eh_frame, theirs.dlfo_eh_frame);
        EXPECT_NE(ours.dlfo_eh_frame, nullptr);
    }
    struct dl_find_object none {};
    EXPECT_EQ(_dl_find_object(reinterpret_cast<void*>(std::uintptr_t{16}), &none), -1);
    dlclose(opened);
}

[[gnu::noinline]] void throwFrom(int depth)
{
    if (depth == 0)
        throw std::runtime_error("deep");
    throwFrom(depth - 1);
}

TEST(RuntimeCompat, ExceptionsUnwindThroughTheStaticRuntime)
{
    try {
        throwFrom(5);
        FAIL() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "deep");
    }
}

} // namespace
