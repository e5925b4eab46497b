/*
 * Checks how scene nodes move their shells, report presses and draw sprites, and how a scene list
 * picks the node that gets a press. Data flows from a SceneFrame and a ShellRecord: SetTarget ties
 * the shell to the node, Update keeps the shell's old position for drawing, moves the shell and
 * may call the launcher, and Draw writes one quad into a sink. Recording launchers and sinks stand
 * at the two outputs. With one player and variant 3 the list does the notifying, otherwise the
 * nodes do it, so tests set both fields to choose the path.
 */
#include "game/foundation/scene_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/foundation/scene_list.h"
#include "game/module_data.h"
#include "runtime/gpu/device.h"

namespace game {
namespace {

// One recorded call. Equality compares the shell by address, so an equal copy of the shell would
// not match.
struct LanePress {
  uint32_t mask;
  const ShellRecord* shell;
  float clock;
  friend bool operator==(const LanePress&, const LanePress&) = default;
};

class RecordingLauncher final : public SceneLauncher {
 public:
  // The two base fields decide whose lane mask the node reads and, for timed notification, the
  // music time it waits for.
  explicit RecordingLauncher(int32_t player = 0, float hit = 0.0f) {
    playerIndex = player;
    pressGateTime = hit;
  }
  void OnLanePress(uint32_t laneMask, ShellRecord& shell, float clockValue) override {
    presses.push_back({laneMask, &shell, clockValue});
  }
  std::vector<LanePress> presses;
};

class RecordingSink final : public SpriteQuadSink {
 public:
  void* BeginVertices(uint32_t primitiveType, uint32_t count, uint32_t stride) override {
    // Recorded before the refusal, so a refused draw still counts as begun.
    begins.push_back({primitiveType, count, stride});
    if (refuse) return nullptr;
    // Each accepted draw replaces the vertices of the one before, so only the latest quad can be
    // inspected.
    vertices.assign(count, SpriteVertex{});
    return vertices.data();
  }
  void EndVertices() override { ++ends; }

  struct Begin {
    uint32_t type, count, stride;
  };
  bool refuse = false;
  std::vector<Begin> begins;
  std::vector<SpriteVertex> vertices;
  int ends = 0;
};

class SceneNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    frame_.view = Matrix::Identity();
    frame_.projection = Matrix::Identity();
    frame_.viewProjection = Matrix::Identity();
    // Odd values that are easy to recognise: 12.5 must arrive unchanged at the launcher, and 3.0 *
    // 0.5 gives the scaled size of 1.5.
    frame_.clockValue = 12.5f;
    frame_.startupSize = 3.0f;
    frame_.labelScale = 0.5f;
    frame_.labelScaleStyle1 = 2.0f;
    frame_.flightLinear = true;
    // Away from the flight's start at (0,0,10), so a test can tell a position taken by SetTarget
    // from one set by a move.
    shell_.position = {1, 1, 1};
  }

  // The node flies from (0,0,10) to (4,8,20) in 2 units of age. It points at the fixture's shell,
  // so nodes made in one test share that shell and its last position.
  SceneNode MakeNode(SceneLauncher* launcher = nullptr) {
    SceneNode node({0, 0, 10}, {4, 8, 20}, launcher, 2.0f);
    node.SetTarget(&shell_, frame_);
    return node;
  }

  SceneFrame frame_;
  ShellRecord shell_;
};

TEST_F(SceneNodeTest, ConstructionAndTarget) {
  RecordingLauncher launcher;
  PtrList<SceneNode> list;
  SceneNode* first = CreateSceneNode(list, {1, 2, 3}, {4, 5, 6}, &launcher, 7.0f);
  SceneNode* second = CreateSceneNode(list, {0, 0, 0}, {0, 0, 0}, nullptr, 1.0f);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list.Front(), first);
  EXPECT_EQ(first->target, nullptr);
  EXPECT_EQ(first->launcher, &launcher);
  EXPECT_TRUE(first->visible);
  EXPECT_EQ(first->drawPosition, (Vector3{0, 0, 0}));
  EXPECT_EQ(first->colour, 0u);
  EXPECT_EQ(first->scaledSize, 0.0f);
  EXPECT_EQ(first->start, (Vector3{1, 2, 3}));
  EXPECT_EQ(first->end, (Vector3{4, 5, 6}));
  EXPECT_EQ(first->duration, 7.0f);
  EXPECT_EQ(first->transform, Matrix::Identity());

  // A null target is refused with false and leaves the node as it was.
  EXPECT_FALSE(first->SetTarget(nullptr, frame_));
  EXPECT_EQ(first->target, nullptr);
  EXPECT_EQ(first->colour, 0u);

  // Taking a target also fills in the draw state, so the node can be drawn before its first
  // Update.
  EXPECT_TRUE(first->SetTarget(&shell_, frame_));
  EXPECT_EQ(first->target, &shell_);
  EXPECT_EQ(first->drawPosition, shell_.position);
  EXPECT_EQ(first->colour, 0xFFFFFFFFu);
  EXPECT_EQ(first->scaledSize, 1.5f);
  (void)second;
  list.DeleteAll();
}

TEST_F(SceneNodeTest, NodeWithoutTargetDoesNothing) {
  RecordingLauncher launcher;
  SceneNode node({0, 0, 0}, {1, 1, 1}, &launcher, 1.0f);
  // Both ways of notifying are armed here, by a pressed mask and by a passed time, so the silence
  // comes from the missing target.
  frame_.laneMasks[0] = 0xF;
  frame_.launcherTimedNotify = true;
  frame_.musicTime = 100.0f;
  node.Update(frame_);
  EXPECT_TRUE(launcher.presses.empty());
  RecordingSink sink;
  node.Draw(frame_, sink);
  EXPECT_TRUE(sink.begins.empty());
}

TEST_F(SceneNodeTest, LinearFlight) {
  const struct {
    float age;
    Vector3 position;
  } cases[] = {
      {0.0f, {0, 0, 10}},
      {1.0f, {2, 4, 15}},   // half the duration: halfway
      {2.0f, {4, 8, 20}},   // the whole duration: the end
      {3.0f, {6, 12, 25}},  // one and a half: half a span beyond the end
  };
  for (const auto& tc : cases) {
    SceneNode node = MakeNode();
    // The shell keeps its place from the previous case, so movement is measured from there. In the
    // last case it goes from (4,8,20) to (6,12,25), a movement of (2,4,5).
    const Vector3 before = shell_.position;
    shell_.age = tc.age;
    node.Update(frame_);
    // Position is start + (end - start) * age / duration. The fraction is not held at 1, so an old
    // shell flies on past its end.
    EXPECT_EQ(shell_.position, tc.position) << tc.age;
    EXPECT_EQ(shell_.movement, (Vector3{tc.position.x - before.x, tc.position.y - before.y,
                                        tc.position.z - before.z}));
    EXPECT_EQ(node.drawPosition, before);  // captured before the move
  }
}

TEST_F(SceneNodeTest, EasedFlightShapesXzAndHeightApart) {
  const auto& md = md::Data();
  frame_.flightLinear = false;
  SceneNode node = MakeNode();
  shell_.age = 0.5f;  // t = 0.25
  node.Update(frame_);
  const float tx = static_cast<float>(std::pow(0.25, md.kFlightEaseExponent));
  // Height is eased from the already eased and rounded tx, not from t. The test rounds at the same
  // points because the positions are compared exactly.
  const float ty = static_cast<float>(std::pow(double{tx}, md.kFlightHeightExponent));
  EXPECT_EQ(shell_.position.x, 0 + 4 * tx);
  EXPECT_EQ(shell_.position.y, 0 + 8 * ty);
  EXPECT_EQ(shell_.position.z, 10 + 10 * tx);
  EXPECT_NE(tx, ty);
}

TEST_F(SceneNodeTest, ScreenHeightFlightRisesEvenlyOnScreen) {
  const auto& md = md::Data();
  frame_.flightScreenHeight = true;
  SceneNode node = MakeNode();
  shell_.age = 1.0f;  // t = 0.5
  node.Update(frame_);
  // With identity view and projection the screen height is y / z.
  const float ey = 8.0f / 20.0f;
  const float a = ey - md.kScreenRise;
  // The path is even in projected height: halfway between the starting height a and the end's 0.4.
  // Multiplying by the depth at that moment, 15, turns it back into a world height, while x and z
  // stay linear.
  const float sy = a + (ey - a) * 0.5f;
  EXPECT_NEAR(shell_.position.y, sy * 15.0f, 1e-5f);
  EXPECT_EQ(shell_.position.x, 2.0f);
  EXPECT_EQ(shell_.position.z, 15.0f);
}

TEST_F(SceneNodeTest, ProjectThenUnprojectIsTheSamePoint) {
  Matrix rotate;
  MatrixRotationY(&rotate, 0.3f);
  rotate.SetRow(3, {1, -2, 5});
  frame_.view = rotate;
  frame_.projection = Matrix::Identity();
  frame_.projection.m[0][0] = 1.2f;
  frame_.projection.m[1][1] = 2.1f;
  // Together with the zero at [3][3] this makes w the view depth, so the round trip has to undo a
  // real perspective divide. The three points lie at depths of about 7.9, 11.1 and 6.8, so w is
  // far from zero.
  frame_.projection.m[2][3] = 1.0f;
  frame_.projection.m[3][2] = -0.5f;
  frame_.projection.m[3][3] = 0.0f;
  for (const Vector3 p : {Vector3{0, 0, 3}, Vector3{2, -1, 7}, Vector3{-3, 4, 1}}) {
    const Vector4 back = UnprojectPoint(frame_, ProjectPoint(frame_, p));
    EXPECT_NEAR(back.x, p.x, 1e-4f);
    EXPECT_NEAR(back.y, p.y, 1e-4f);
    EXPECT_NEAR(back.z, p.z, 1e-4f);
    EXPECT_NEAR(back.w, 1.0f, 1e-5f);
  }
}

TEST_F(SceneNodeTest, MotionKindsAboveTwoStayButStillNotify) {
  RecordingLauncher launcher;
  SceneNode node = MakeNode(&launcher);
  shell_.motionKind = 3;
  shell_.age = 1.0f;
  frame_.laneMasks[0] = 4;
  node.Update(frame_);
  EXPECT_EQ(shell_.position, (Vector3{1, 1, 1}));
  // The shell stands still, yet the press arrives with its mask, the shell's address and the
  // frame's clock.
  EXPECT_EQ(launcher.presses, (std::vector<LanePress>{{4, &shell_, 12.5f}}));
}

TEST_F(SceneNodeTest, HiddenNodeMovesAndNotifiesButKeepsItsCapture) {
  RecordingLauncher launcher;
  SceneNode node = MakeNode(&launcher);
  node.visible = false;
  // A marker that a fresh capture would overwrite.
  node.colour = 0x12345678u;
  shell_.age = 1.0f;
  frame_.laneMasks[0] = 1;
  node.Update(frame_);
  EXPECT_EQ(shell_.position, (Vector3{2, 4, 15}));
  // Still the position taken by SetTarget: a hidden node moves its shell but does not refresh its
  // draw state.
  EXPECT_EQ(node.drawPosition, (Vector3{1, 1, 1}));
  EXPECT_EQ(node.colour, 0x12345678u);
  EXPECT_EQ(launcher.presses.size(), 1u);
  RecordingSink sink;
  node.Draw(frame_, sink);
  EXPECT_TRUE(sink.begins.empty());
}

// Without timing the node sends the mask of its launcher's player when it is not zero. With timing
// only the music time counts: with the gate at 1.0, 0.9 sends nothing and 1.1 sends even a zero
// mask.
TEST_F(SceneNodeTest, LauncherNotification) {
  const struct {
    const char* name;
    bool timed;
    float musicTime;
    uint32_t masks[2];
    int32_t player;
    int32_t playerCount, variant;
    std::vector<uint32_t> sent;
  } cases[] = {
      {"press of the launcher's player", false, 0, {0, 6}, 1, 2, -1, {6}},
      {"no press, no call", false, 0, {0, 0}, 0, 1, 0, {}},
      {"the other player's press is not ours", false, 0, {5, 0}, 1, 2, -1, {}},
      {"timed: before the hit time", true, 0.9f, {3, 0}, 0, 1, 0, {}},
      {"timed: after the hit time, whatever the mask", true, 1.1f, {0, 0}, 0, 1, 0, {0}},
      {"one player, variant 3: the list notifies", false, 0, {3, 0}, 0, 1, 3, {}},
      {"two players, variant 3: the node notifies", false, 0, {3, 0}, 0, 2, 3, {3}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    RecordingLauncher launcher(tc.player, 1.0f);
    SceneNode node = MakeNode(&launcher);
    // Each field that differs between the cases is set again here, since frame_ carries over from
    // one case to the next.
    frame_.launcherTimedNotify = tc.timed;
    frame_.musicTime = tc.musicTime;
    frame_.laneMasks[0] = tc.masks[0];
    frame_.laneMasks[1] = tc.masks[1];
    frame_.playerCount = tc.playerCount;
    frame_.onePlayerVariant = tc.variant;
    node.Update(frame_);
    std::vector<uint32_t> sent;
    for (const auto& press : launcher.presses) {
      sent.push_back(press.mask);
      EXPECT_EQ(press.shell, &shell_);
      EXPECT_EQ(press.clock, 12.5f);
    }
    EXPECT_EQ(sent, tc.sent);
  }
}

// The lane picks the column, and the style and player pick the row. Lane 3 has no column of its
// own and uses the first, like lane 0. Style 1 doubles the scale from 0.5 to 1.0; style 2 and no
// style leave it at 0.5.
TEST_F(SceneNodeTest, DrawWritesTheQuadOfTheSpriteCell) {
  const auto& md = md::Data();
  const float ch = md.kLabelCellHeight, cw = md.kLabelCellWidth;
  const struct {
    const char* name;
    uint8_t lane;
    bool hasOwner;
    int32_t ownerPlayer;
    int32_t playerCount;
    int32_t styles[2];
    uint32_t activePlayer;
    float u, v, scale;
  } cases[] = {
      {"no owner: row of player 0, no style", 2, false, 0, 1, {1, 1}, 0, cw, ch, 0.5f},
      {"one player reads the active record",
       4,
       true,
       1,
       1,
       {0, 1},
       1,
       md.kLabelColumn4,
       md.kLabelRowStyle1 + ch,
       1.0f},
      {"two players: the owner's row and record",
       6,
       true,
       1,
       2,
       {0, 2},
       0,
       md.kLabelHalf,
       md.kLabelRowStyle2,
       0.5f},
      {"player 0 of two", 0, true, 0, 2, {2, 0}, 1, 0.0f, md.kLabelRowStyle2 + ch, 0.5f},
      {"an index past 1 reads player 0's record",
       3,
       true,
       7,
       2,
       {1, 2},
       0,
       0.0f,
       md.kLabelRowStyle1,
       1.0f},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    RecordingLauncher owner(tc.ownerPlayer);
    SceneNode node = MakeNode();
    shell_.lane = tc.lane;
    // The owner comes from the shell, not from the node's launcher, which is null here.
    shell_.chartEvent = tc.hasOwner ? &owner : nullptr;
    frame_.playerCount = tc.playerCount;
    frame_.promptStyles[0] = tc.styles[0];
    frame_.promptStyles[1] = tc.styles[1];
    frame_.activePlayer = tc.activePlayer;
    frame_.widescreen = false;
    frame_.aspect = 2.0f;
    frame_.viewProjection = Matrix::Identity();
    // The transformed point becomes (1,2,3,4). A w other than 1 shows that the quad's size is
    // multiplied by w, which keeps its size on screen the same after the divide.
    frame_.viewProjection.m[3][3] = 4.0f;  // w = 4
    // Differs from the shell's position, so the quad must be built from the captured position.
    node.drawPosition = {1, 2, 3};
    RecordingSink sink;
    node.Draw(frame_, sink);
    ASSERT_EQ(sink.begins.size(), 1u);
    EXPECT_EQ(sink.begins[0].type, 13u);
    EXPECT_EQ(sink.begins[0].count, 4u);
    // Seven fields of four bytes: x, y, z, w, colour, u and v.
    EXPECT_EQ(sink.begins[0].stride, 28u);
    EXPECT_EQ(sink.ends, 1);
    // Written with the factors in this order because the corners are compared exactly.
    const float hy = 4.0f * tc.scale * md.kLabelHalf;
    // Outside widescreen the half width is the half height divided by the aspect, 2.0 here.
    const float hx = hy / 2.0f;
    // The corners run from lower left up and round to lower right. v grows downwards, so the lower
    // corners have the extra cell height.
    const SpriteVertex expected[4] = {
        {1 - hx, 2 - hy, 3, 4, 0xFFFFFFFFu, tc.u, tc.v + ch},
        {1 - hx, 2 + hy, 3, 4, 0xFFFFFFFFu, tc.u, tc.v},
        {1 + hx, 2 + hy, 3, 4, 0xFFFFFFFFu, tc.u + cw, tc.v},
        {1 + hx, 2 - hy, 3, 4, 0xFFFFFFFFu, tc.u + cw, tc.v + ch},
    };
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const SpriteVertex& got = sink.vertices[i];
      EXPECT_EQ(got.x, expected[i].x);
      EXPECT_EQ(got.y, expected[i].y);
      EXPECT_EQ(got.z, expected[i].z);
      EXPECT_EQ(got.w, expected[i].w);
      EXPECT_EQ(got.colour, expected[i].colour);
      EXPECT_EQ(got.u, expected[i].u);
      EXPECT_EQ(got.v, expected[i].v);
    }
  }
}

TEST_F(SceneNodeTest, WidescreenHalfWidthAndRefusedVertices) {
  SceneNode node = MakeNode();
  frame_.widescreen = true;
  RecordingSink sink;
  node.Draw(frame_, sink);
  const float hy = 1.0f * 0.5f * md::Data().kLabelHalf;
  // Vertex 2 is a right-hand corner and the centre is at x = 1, so the difference is the half
  // width. In widescreen it comes from a fixed factor instead of the aspect.
  EXPECT_EQ(sink.vertices[2].x - 1.0f, hy * md::Data().kLabelWideFactor);

  RecordingSink refusing;
  // The sink returns null, so the node has no memory to write to and must skip the vertices.
  refusing.refuse = true;
  node.Draw(frame_, refusing);
  EXPECT_EQ(refusing.begins.size(), 1u);
  EXPECT_EQ(refusing.ends, 1);  // the draw is closed all the same
}

TEST_F(SceneNodeTest, DeviceSinkDrawsOneQuadPerNode) {
  auto device = loom::gpu::CreateDevice(loom::gpu::DeviceConfig{});
  DeviceSpriteQuadSink sink(device.get());
  SceneNode node = MakeNode();
  node.Draw(frame_, sink);
  node.Draw(frame_, sink);
  const auto begins = device->log().Of(loom::gpu::CallId::kBeginVertices);
  // The device's own call log must show the same type, count and stride that the recording sink
  // saw, with one begin and one end for each draw.
  ASSERT_EQ(begins.size(), 2u);
  EXPECT_EQ(begins[0].args[0], 13u);
  EXPECT_EQ(begins[0].args[1], 4u);
  EXPECT_EQ(begins[0].args[2], 28u);
  EXPECT_EQ(device->log().Of(loom::gpu::CallId::kEndVertices).size(), 2u);
}

// Builds on the node fixture, with one player and variant 3 so that the list, not the nodes, hands
// out presses. Add gives each node its own shell and launcher, and Sent(i) reads the masks that
// reached the launcher of the i-th Add.
class SceneListTest : public SceneNodeTest {
 protected:
  void SetUp() override {
    SceneNodeTest::SetUp();
    frame_.playerCount = 1;
    frame_.onePlayerVariant = 3;
    // Passes points through unchanged, so a shell's y is directly the height tested against the
    // hit band.
    frame_.projectForHitBand = [](const Vector3& p) { return p; };
  }
  // The nodes are deleted in the destructor's body, before the shells and launchers they point to
  // are destroyed as members.
  ~SceneListTest() override { list_.DeleteAll(); }

  // A node whose shell sits at height y in lane, with a launcher of its own.
  SceneNode* Add(uint8_t lane, float y) {
    // Held by pointer, because nodes keep the addresses and these must survive the growth of the
    // vector.
    shells_.push_back(std::make_unique<ShellRecord>());
    launchers_.push_back(std::make_unique<RecordingLauncher>());
    ShellRecord& shell = *shells_.back();
    shell.lane = lane;
    shell.motionKind = 9;  // stays where it is put
    shell.position = {0, y, 0};
    SceneNode* node = CreateSceneNode(list_, {}, {}, launchers_.back().get(), 1.0f);
    node->SetTarget(&shell, frame_);
    return node;
  }
  std::vector<uint32_t> Sent(size_t i) const {
    std::vector<uint32_t> out;
    for (const auto& press : launchers_[i]->presses) out.push_back(press.mask);
    return out;
  }

  SceneList list_;
  std::vector<std::unique_ptr<ShellRecord>> shells_;
  std::vector<std::unique_ptr<RecordingLauncher>> launchers_;
};

TEST_F(SceneListTest, HitBandChoosesTheHighestNodePerLane) {
  const auto& md = md::Data();
  const float inside = (md.kHitBandLow + md.kHitBandHigh) / 2;
  // Three quarters of the way up the band: above the midpoint and still inside.
  const float higher = inside + (md.kHitBandHigh - inside) / 2;
  Add(0, inside);                 // 0: lane 0
  Add(0, higher);                 // 1: lane 0, higher: the lane's best
  Add(2, md.kHitBandHigh);        // 2: on the band's edge: outside
  Add(4, inside);                 // 3: lane 4
  Add(4, inside);                 // 4: same height: the earlier node stays best
  Add(6, md.kHitBandLow - 0.1f);  // 5: below the band
  Add(5, higher);                 // 6: not a lane
  // Lanes 0, 2, 4 and 6 have the bits 1, 2, 4 and 8, so this presses lanes 0 and 4. Both have a
  // node in the band, so only the best of each lane is told.
  frame_.laneMasks[0] = 1 | 4;
  list_.UpdateAll(frame_);
  EXPECT_EQ(Sent(0), std::vector<uint32_t>{});
  EXPECT_EQ(Sent(1), std::vector<uint32_t>{1});
  EXPECT_EQ(Sent(2), std::vector<uint32_t>{});
  EXPECT_EQ(Sent(3), std::vector<uint32_t>{4});
  EXPECT_EQ(Sent(4), std::vector<uint32_t>{});
  EXPECT_EQ(Sent(5), std::vector<uint32_t>{});
  EXPECT_EQ(Sent(6), std::vector<uint32_t>{});
}

TEST_F(SceneListTest, PressedLaneWithoutNodeFallsBackToTheOverallBest) {
  const auto& md = md::Data();
  const float inside = (md.kHitBandLow + md.kHitBandHigh) / 2;
  Add(2, inside);         // 0: lane 2
  Add(6, inside + 0.1f);  // 1: lane 6, the overall best
  // Lane 4 is pressed and has no node: the overall best gets its own lane bit, and again in the
  // lane pass because lane 6 is pressed too.
  frame_.laneMasks[0] = 4 | 8;
  list_.UpdateAll(frame_);
  EXPECT_EQ(Sent(0), std::vector<uint32_t>{});
  EXPECT_EQ(Sent(1), (std::vector<uint32_t>{8, 8}));

  for (auto& launcher : launchers_) launcher->presses.clear();
  // Cleared launchers and a single press separate the fallback from the lane pass: the mask sent
  // is lane 6's own bit, 8, not the pressed bit 1.
  frame_.laneMasks[0] = 1;  // lane 0 has no node; lane 6 is not pressed: one send
  list_.UpdateAll(frame_);
  EXPECT_EQ(Sent(1), std::vector<uint32_t>{8});
}

TEST_F(SceneListTest, LanePassOrderAndQuietCases) {
  const auto& md = md::Data();
  const float inside = (md.kHitBandLow + md.kHitBandHigh) / 2;
  for (uint8_t lane : {0, 2, 4, 6}) Add(lane, inside);
  // All four lanes are pressed and each has a node, so each launcher gets just its own bit.
  frame_.laneMasks[0] = 0xF;
  list_.UpdateAll(frame_);
  EXPECT_EQ(Sent(0), std::vector<uint32_t>{1});
  EXPECT_EQ(Sent(1), std::vector<uint32_t>{2});
  EXPECT_EQ(Sent(2), std::vector<uint32_t>{4});
  EXPECT_EQ(Sent(3), std::vector<uint32_t>{8});

  // No press: nothing. Two players: the nodes notify, the list does not.
  for (auto& launcher : launchers_) launcher->presses.clear();
  // The presses are not cleared after this update, so a send for an empty mask would show up in
  // the checks below.
  frame_.laneMasks[0] = 0;
  list_.UpdateAll(frame_);
  frame_.playerCount = 2;
  frame_.laneMasks[0] = 2;
  list_.UpdateAll(frame_);
  // Lane 0's node gets 2 although its own bit is 1: a node that notifies for itself passes the
  // whole mask on without looking at its lane.
  EXPECT_EQ(Sent(0), std::vector<uint32_t>{2});  // each node hands over its player's mask
  EXPECT_EQ(Sent(1), std::vector<uint32_t>{2});
}

TEST_F(SceneListTest, SendsFollowTheLaneOrder) {
  // One launcher behind every lane records the order of the sends.
  const auto& md = md::Data();
  const float inside = (md.kHitBandLow + md.kHitBandHigh) / 2;
  RecordingLauncher shared;
  for (uint8_t lane : {0, 2, 4, 6}) Add(lane, inside)->launcher = &shared;
  frame_.laneMasks[0] = 0xF;
  // Called directly, without the nodes' own updates, so only the list's sends are recorded.
  list_.NotifyLaneTargets(frame_);
  std::vector<uint32_t> sent;
  for (const auto& press : shared.presses) sent.push_back(press.mask);
  // The bits stand for lanes 4, 0, 6 and 2. The order differs both from the order of adding and
  // from the numeric order, and a launcher shared by lanes can notice it.
  EXPECT_EQ(sent, (std::vector<uint32_t>{4, 1, 8, 2}));
}

TEST_F(SceneListTest, NodesWithoutTargetOrLauncherAreSkipped) {
  const auto& md = md::Data();
  const float inside = (md.kHitBandLow + md.kHitBandHigh) / 2;
  CreateSceneNode(list_, {}, {}, nullptr, 1.0f);  // no target
  // Still has its shell in the band, so it can be chosen for lane 0 and, as the only candidate,
  // for the pressed lanes without a node. The missing launcher must be handled on both paths.
  Add(0, inside)->launcher = nullptr;             // no launcher
  frame_.laneMasks[0] = 0xF;
  list_.UpdateAll(frame_);  // must not crash
  RecordingSink sink;
  list_.DrawAll(frame_, sink);
  EXPECT_EQ(sink.begins.size(), 1u);  // only the node with a target draws
  EXPECT_EQ(LaneBit(6), 8u);
  // An odd lane has no bit, so no press can select it.
  EXPECT_EQ(LaneBit(5), 0u);
}

}  // namespace
}  // namespace game
