// Background jobs: each runs exactly once, a waiter runs a job nobody has
// started, and results made on workers are seen whole by the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/Jobs.h"
#include "platform/render/RenderSettings.h"

TEST(Jobs, EveryJobRunsOnceAndWaitingSeesItsResult) {
  constexpr int N = 200;
  std::vector<std::atomic<int>> runs(N);
  std::vector<std::vector<int>> results(N);
  std::vector<pf::JobRef> jobs;
  for (int i = 0; i < N; ++i)
    jobs.push_back(pf::Jobs::submit([&, i] {
      runs[static_cast<size_t>(i)].fetch_add(1);
      results[static_cast<size_t>(i)].assign(1000, i);  // a result bigger than a word
    }));
  // Wait in reverse: the last jobs are usually still queued, so the waiter
  // runs them itself while workers take the first ones.
  for (int i = N - 1; i >= 0; --i) {
    pf::Jobs::wait(*jobs[static_cast<size_t>(i)]);
    EXPECT_TRUE(jobs[static_cast<size_t>(i)]->done());
    EXPECT_EQ(results[static_cast<size_t>(i)], std::vector<int>(1000, i));
  }
  for (int i = 0; i < N; ++i) EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << "job " << i;
  pf::Jobs::runSlice(1.0);  // nothing left: returns at once either way
  pf::Jobs::wait(*jobs.front());  // waiting again on a finished job is fine
}

TEST(Jobs, WorkInStepsStopsBetweenStepsAndGoesOnWhereItStopped) {
  // Run by hand (not submitted), as a frame's slice runs it without threads.
  std::vector<int> done;
  auto j = pf::Job::inSteps([&] {
    done.push_back(static_cast<int>(done.size()));
    return done.size() == 50;
  });
  EXPECT_FALSE(j->runFor(0.0)) << "a budget of nothing still makes one step";
  EXPECT_EQ(done.size(), 1u);
  EXPECT_FALSE(j->done());
  EXPECT_TRUE(j->tryRun()) << "claimed again, it runs the rest";
  EXPECT_TRUE(j->done());
  std::vector<int> want(50);
  for (int i = 0; i < 50; ++i) want[static_cast<size_t>(i)] = i;
  EXPECT_EQ(done, want) << "every step once, in order";
  EXPECT_TRUE(j->runFor(1.0)) << "a finished job stays finished";

  // Submitted: it counts as pending until its last step.
  const size_t before = pf::Jobs::pending();
  int steps = 0;
  pf::JobRef s = pf::Jobs::submitSteps([&] { return ++steps == 3; });
  pf::Jobs::wait(*s);
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(pf::Jobs::pending(), before);
}

TEST(RenderSettings, MultisamplingFollowsTheScreenUnlessSet) {
  struct Case {
    int setting, w, h, device, want;
  } cases[] = {
      {0, 540, 960, 4, 4},     // a small phone screen: 4 samples
      {0, 960, 540, 4, 4},     // turned sideways: the short side counts
      {0, 720, 1280, 4, 2},    // 2 from 720 across
      {0, 1080, 1920, 4, 1},   // none from 1080: pixels too small to see edges
      {0, 540, 960, 1, 1},     // never more than the device offers
      {4, 1080, 1920, 4, 4},   // the setting wins
      {2, 540, 960, 8, 2},
      {3, 540, 960, 8, 2},     // odd values round down to what exists
  };
  const int saved = pf::RenderSettings::multisampling;
  for (const Case& c : cases) {
    pf::RenderSettings::multisampling = c.setting;
    EXPECT_EQ(pf::RenderSettings::samplesFor(c.w, c.h, c.device), c.want)
        << "setting " << c.setting << " at " << c.w << "x" << c.h;
  }
  pf::RenderSettings::multisampling = saved;
}
