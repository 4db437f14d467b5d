// The main of every test program.
#include <gtest/gtest.h>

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
    return result;
}
