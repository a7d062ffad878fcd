// The helper threads of a band: every member runs each round, a thread that cannot be started leaves
// a smaller team that still does all the work, and none is left once the team is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "render/BandTeam.h"
#include "render/CooperativeBuild.h"
#include "render/ThreadBudget.h"

namespace {

#if defined(__linux__)
// Counts entries under /proc/self/task, one per thread of this process, so it is built only on
// Linux.
int threadsOfThisProcess()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}
#endif

TEST(BandTeam, EveryMemberRunsEachRoundAndTheChunksAreAllClaimedOnce)
{
    // Size 1 is a team with no helper threads, and each team is reused for 50 rounds so a member
    // that misses a round is caught.
    for (const int size : {1, 2, 4, 9}) {
        BandTeam team(size);
        ASSERT_EQ(team.size(), size);
        for (int round = 0; round < 50; ++round) {
            std::atomic<int> members{0};
            std::vector<std::atomic<int>> claimed(1000);
            // teamLoop is given team.run as the way to start its workers; each of the 1000 chunk
            // counters must end at exactly 1, so no chunk is skipped or done twice.
            BuildRunner alone(nullptr);
            alone.teamLoop(
                claimed.size(), [&](auto&& work) { team.run(work); },
                [&](std::size_t chunk) { claimed[chunk].fetch_add(1); });
            team.run([&] { members.fetch_add(1); });
            ASSERT_EQ(members.load(), size) << "round " << round;
            for (const std::atomic<int>& c : claimed)
                ASSERT_EQ(c.load(), 1);
        }
    }
}

TEST(BandTeam, AThreadThatCannotStartMeansASmallerTeam)
{
    for (const int started : {0, 1, 3}) {
        int attempts = 0;
        // Attempts 0 up to started - 1 succeed and attempt number started throws, so for started =
        // 3 the team is 3 helper threads plus the caller, 4 members.
        BandTeam team(8, [&](std::function<void()> body) {
            if (attempts++ == started)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            return std::thread(std::move(body));
        });
        EXPECT_EQ(team.size(), started + 1);
        std::set<std::thread::id> members;
        std::mutex m;
        team.run([&] {
            const std::lock_guard<std::mutex> lock(m);
            members.insert(std::this_thread::get_id());
        });
        EXPECT_EQ(int(members.size()), started + 1);
        // The calling thread always counts as a member, so even a team whose first thread failed
        // still does the work.
        EXPECT_EQ(members.count(std::this_thread::get_id()), 1u);
    }
}

TEST(BandTeam, AnExceptionReachesTheCallerAfterEveryMemberIsBack)
{
    BandTeam team(4);
    std::atomic<int> back{0};
    EXPECT_THROW(team.run([&] {
        // Only the second member to arrive throws; back reaching 4 shows the other members
        // finished before run rethrew.
        if (back.fetch_add(1) == 1)
            throw std::runtime_error("work failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(back.load(), 4);
    // The team is usable after a failed round.
    back = 0;
    team.run([&] { back.fetch_add(1); });
    EXPECT_EQ(back.load(), 4);
}

#if defined(__linux__)
TEST(BandTeam, NoThreadOutlivesTheTeam)
{
    // A team of 6 adds 5 threads, the caller being the sixth member, and all 5 must be gone once
    // the team is destroyed.
    const int before = threadsOfThisProcess();
    {
        BandTeam team(6);
        team.run([] {});
        EXPECT_EQ(threadsOfThisProcess(), before + 5);
    }
    EXPECT_EQ(threadsOfThisProcess(), before);
}
#endif

TEST(ThreadBudget, ThreadCountsAreReadAsOpenMPRuntimesReadThem)
{
    struct Case {
        const char* text;
        int count;
    };
    // Only a leading positive number counts: blanks around it are skipped and a list keeps its
    // first entry. Zero, negative, non-numeric or trailing text gives 0, and an overflowing value
    // is capped at kMaxThreadBudget.
    const Case cases[] = {{nullptr, 0}, {"", 0},   {"8", 8},   {" 4 ", 4}, {"8,4", 8},
                          {"0", 0},     {"-2", 0}, {"two", 0}, {"3x", 0},  {"99999999999999999999", kMaxThreadBudget}};
    for (const Case& c : cases)
        EXPECT_EQ(parseThreadCount(c.text), c.count) << (c.text ? c.text : "(unset)");
}

} // namespace
