// Test entry: numbers follow the environment's locale (CI uses pt_BR.UTF-8, where printf and strtod
// write and read decimal commas), so number texts that depend on the locale fail here. The rest stays
// "C", so system texts compare as the tests write them.
#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
    std::setlocale(LC_NUMERIC, "");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
