/*
 * Follows notifications from a broadcast on the kernel state to the listeners that ask for them. A
 * listener is created with a mask of areas, gets its own queue of matching ids, and hands them out
 * one at a time through XNotifyGetNext. The queue is bounded and sheds its oldest entries.
 */
#include "runtime/kernel/xnotify.h"

#include <gtest/gtest.h>

#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/system_api.h"
#include "tests/support/log_capture.h"

namespace loom::kernel {
namespace {

class XNotifyTest : public ::testing::Test {
 protected:
  // XNotifyCreateListener takes no kernel argument, so the state must be current before a listener
  // is made for broadcasts on it to arrive.
  XNotifyTest() { kernel_.MakeCurrent(); }
  KernelState kernel_;
};

TEST_F(XNotifyTest, ListenersHearTheirAreasInOrder) {
  object_ref<NotifyListener> both = XNotifyCreateListener(kNotifyAreaSystem | kNotifyAreaOnline);
  object_ref<NotifyListener> system = XNotifyCreateListener(kNotifyAreaSystem);
  ASSERT_TRUE(both && system);
  // An empty area mask yields no listener at all.
  EXPECT_FALSE(XNotifyCreateListener(0));

  kernel_.BroadcastNotification(kNotifySystemUI, 1);
  kernel_.BroadcastNotification(kNotifyContentInstalled, 0);
  kernel_.BroadcastNotification(kNotifyInputDevicesChanged, 3);

  uint32_t id = 0;
  uint32_t param = 0;
  ASSERT_TRUE(XNotifyGetNext(both.get(), 0, &id, &param));
  EXPECT_EQ(id, kNotifySystemUI);
  EXPECT_EQ(param, 1u);
  // A filter takes that id only, leaving the others in order.
  ASSERT_TRUE(XNotifyGetNext(both.get(), kNotifyInputDevicesChanged, &id, &param));
  EXPECT_EQ(param, 3u);
  ASSERT_TRUE(XNotifyGetNext(both.get(), 0, &id, &param));
  EXPECT_EQ(id, kNotifyContentInstalled);
  EXPECT_FALSE(XNotifyGetNext(both.get(), 0, &id, &param));

  // Draining `both` took nothing from here, as each listener queues for itself.
  EXPECT_EQ(system->queued(), 2u);  // the online area's id was not for it
  CloseHandle(system);
  kernel_.BroadcastNotification(kNotifySystemUI, 0);  // a closed listener is gone from the list
  EXPECT_EQ(both->queued(), 1u);
}

TEST_F(XNotifyTest, AFullQueueDropsItsOldestWithAWarning) {
  fwk::test::CategoryCapture log("kernel", spdlog::level::warn);
  object_ref<NotifyListener> listener = XNotifyCreateListener(kNotifyAreaSystem);
  for (uint32_t i = 0; i < kNotifyQueueSize + 2; ++i) {
    kernel_.BroadcastNotification(kNotifySystemUI, i);
  }
  EXPECT_EQ(listener->queued(), kNotifyQueueSize);
  uint32_t id = 0;
  uint32_t param = 0;
  ASSERT_TRUE(XNotifyGetNext(listener.get(), 0, &id, &param));
  // Parameters count up from 0 and two broadcasts exceed the limit, so 0 and 1 were dropped and 2
  // is now the oldest. Each drop logs its own warning, hence two lines.
  EXPECT_EQ(param, 2u);
  EXPECT_EQ(log.Lines().size(), 2u);
}

TEST_F(XNotifyTest, ThePopUpPositionIsKept) {
  XNotifyPositionUI(10);
  EXPECT_EQ(GetNotifyPosition(), 10u);
}

}  // namespace
}  // namespace loom::kernel
