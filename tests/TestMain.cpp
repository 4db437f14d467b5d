// The main of every test program.
//
// Under the sanitizers the leak check runs here, once the tests are done,
// rather than at exit: the GL driver's worker threads are then idle, while at
// exit the driver's own exit handlers tear them down at the same time as the
// leak checker stops every thread, which now and then crashed the checker.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <clocale>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    const char* numeric = setlocale(LC_NUMERIC, nullptr);
    if (numeric && strcmp(numeric, "C") != 0) {
        fprintf(stderr, "The numeric locale was changed to %s during the tests\n", numeric);
        return 1;
    }
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    return result;
}
