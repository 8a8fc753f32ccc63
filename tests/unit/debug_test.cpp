/*
 * Checks what Debug passes to its sink: the level with the prefixed line, which levels survive
 * when logging is off, and how control characters are escaped. The fixture swaps in a sink that
 * collects lines, then restores the shared state.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/debug.h"

using eng::Debug;

namespace {

struct DebugTest : ::testing::Test {
    std::vector<std::pair<std::string, std::string>> lines;
    // Initialised before SetUp and the test body, so it holds the setting from before the test.
    bool wasEnabled = Debug::enabled();
    void SetUp() override {
        Debug::setSink([this](const std::string& level, const std::string& line) { lines.emplace_back(level, line); });
    }
    void TearDown() override {
        // The sink captures this fixture, so it must go before the fixture is destroyed.
        Debug::resetSink();
        Debug::setEnabled(wasEnabled);
    }
};

}  // namespace

TEST_F(DebugTest, LinesCarryTheirLevel) {
    Debug::setEnabled(true);
    Debug::Log("a");
    Debug::LogWarning("b");
    Debug::LogError("c");
    Debug::LogException(std::runtime_error("d"));
    const std::vector<std::pair<std::string, std::string>> want = {
        {"info", "[info] a"}, {"warning", "[warning] b"}, {"error", "[error] c"}, {"exception", "[exception] d"}};
    EXPECT_EQ(lines, want);
}

TEST_F(DebugTest, WhenDisabledOnlyExceptionsAreWritten) {
    Debug::setEnabled(false);
    Debug::Log("a");
    Debug::LogWarning("b");
    Debug::LogError("c");
    Debug::LogException("boom");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, "[exception] boom");
}

// Outside text quoted in a message (a server name, an error) cannot rewrite the terminal or add
// lines of its own: control characters are written out.
TEST_F(DebugTest, ControlCharactersAreWrittenOut) {
    Debug::setEnabled(true);
    // The literal is split because "31" would otherwise extend the hex escape.
    Debug::Log("host evil\x1b[2J.example\r\n[info] forged\tline\x7f \xc2\x9b" "31m caf\xc3\xa9");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, "[info] host evil\\x1b[2J.example\\x0d\\n[info] forged\\tline\\x7f \\u009b31m caf\xc3\xa9");
}
