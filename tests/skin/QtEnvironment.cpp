// The widget tests share one QApplication on the offscreen platform, made before the first
// test and kept to the end of the process (the skin's fonts and pictures outlive the tests).
#include <QApplication>
#include <cstdlib>
#include <gmock/gmock.h>

namespace {

class QtEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "test_skin";
        static char* argv[] = {name, nullptr};
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
    }
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace
