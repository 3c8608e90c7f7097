// SPDX-License-Identifier: MIT
// The run command's buffers: whatever it keeps or makes ready between runs, every run, undo and
// restore must leave the canvases exactly as a plain copy of each picture would, and never write
// the loaded picture or a buffer a canvas still shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "canvas/Canvas.h"
#include "core/BigBuffer.h"
#include "core/BigImage.h"
#include "process/RunCommand.h"
#include "support/PassFixtures.h"

namespace pelorin {
namespace {

using test::modelPass;
using test::scatteredPicture;

constexpr QRgb kRed = 0xFFFF0000u;
// Each change run turns one of these into the next, so that no two runs give the same picture.
const QRgb kCycle[] = {kRed, 0xFF00FF00u, 0xFF0000FFu};

struct Steps {
  const char* name;
  // L load, P prepare (as the window does after a load), C change run, M mask run, N run without a
  // pass, U undo, B restore, S the display made 3 x 2 pixels smaller (its top-left part kept).
  const char* steps;
  QSize size;
};

class RunCommandBuffers : public testing::TestWithParam<Steps> {};

// What the canvases hold, kept as copies of their own.
struct Model {
  QImage picture;
  QImage display;
  QImage reference;
  bool taken = false;
};

TEST_P(RunCommandBuffers, CanvasesMatchAModelOfCopies) {
  const Steps s = GetParam();
  Canvas display(QSize(5, 4), qRgb(0xC0, 0xFF, 0xC0), true);
  Canvas reference(QSize(5, 4), qRgb(0xC0, 0xFF, 0xC0), true);
  RunCommand command(display, reference);
  Model model{QImage(), display.Image().copy(), reference.Image().copy()};

  int loads = 0;
  int changes = 0;
  const auto run = [&](std::optional<PassKind> kind) {
    const QRgb from = kCycle[changes % 3];
    const QRgb to = kCycle[(changes + 1) % 3];
    ++changes;
    const PackedColor find = packedFromRgb32(from);
    const PackedColor write = packedFromRgb32(to);
    ASSERT_EQ(command.run(
                  kind, find, write, [] { return true; }, [](int, int) {}),
              RunEnd::Done);
    model.reference = model.display;
    if (kind) model.display = modelPass(*kind, model.reference, find, write);
    model.taken = true;
  };
  const std::string steps = s.steps;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const char step = steps[i];
    switch (step) {
      case 'L': {
        // A new picture each time, fresh from a reader, with red, green and blue in it.
        QImage picture = scatteredPicture(s.size.width(), s.size.height(), kRed, 0.3, quint32(7 + loads++));
        for (int x = 0; x < picture.width(); ++x) {
          picture.setPixel(x, 0, kCycle[1]);
          picture.setPixel(x, picture.height() - 1, kCycle[2]);
        }
        model.picture = picture.copy();
        model.display = model.picture;
        model.reference = model.picture;
        reference.setPicture(picture);
        display.setPicture(picture);
        break;
      }
      case 'P':
        command.prepare();
        break;
      case 'C':
        run(PassKind::Change);
        break;
      case 'M':
        run(PassKind::Mask);
        break;
      case 'N':
        run(std::nullopt);
        break;
      case 'U':
        command.undo();
        // The reference's top-left part over the display's.
        if (model.taken) {
          for (int y = 0; y < std::min(model.display.height(), model.reference.height()); ++y)
            std::memcpy(model.display.scanLine(y), model.reference.constScanLine(y),
                        std::size_t(std::min(model.display.width(), model.reference.width())) * 4);
        }
        break;
      case 'S':
        display.setSize(display.size() - QSize(3, 2));
        model.display = model.display.copy(0, 0, model.display.width() - 3, model.display.height() - 2);
        break;
      case 'B':
        command.restore();
        model.display = display.Picture().isNull() ? model.display : model.picture;
        break;
      default:
        FAIL() << "unknown step " << step;
    }
    if (HasFatalFailure()) return;
    const std::string at = steps.substr(0, i + 1);
    ASSERT_EQ(display.Image(), model.display) << "display after " << at;
    ASSERT_EQ(reference.Image(), model.reference) << "reference after " << at;
    if (!model.picture.isNull()) {
      ASSERT_EQ(display.Picture(), model.picture) << "picture after " << at;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, RunCommandBuffers,
    testing::Values(Steps{"prepared_runs", "LPCCCCC", QSize(800, 700)},
                    Steps{"plain_runs", "LCCCCC", QSize(800, 700)},
                    Steps{"prepared_small", "LPCCCCMC", QSize(31, 17)},
                    Steps{"prepared_undo_between", "LPCCUCCUUCC", QSize(800, 700)},
                    Steps{"plain_undo_between", "LCCUCUC", QSize(800, 700)},
                    Steps{"prepared_restore_between", "LPCCBCCBUCC", QSize(800, 700)},
                    Steps{"plain_restore_between", "LCCBCBUC", QSize(800, 700)},
                    Steps{"no_pass_runs", "LPNCNCCNUC", QSize(800, 700)},
                    Steps{"prepared_twice", "LPPCCPCC", QSize(800, 700)},
                    Steps{"prepare_before_any_picture", "PCCLPCC", QSize(800, 700)},
                    Steps{"new_picture_keeps_nothing_old", "LPCCLPCCC", QSize(800, 700)},
                    Steps{"other_size_without_prepare", "LPCCC", QSize(640, 1000)},
                    Steps{"load_without_prepare_after_prepared", "LPCCLCCUC", QSize(800, 700)},
                    Steps{"undo_onto_a_smaller_display", "LPCCSUCCUC", QSize(800, 700)},
                    Steps{"runs_on_a_smaller_display", "LPCSCCCUBC", QSize(800, 700)}),
    [](const testing::TestParamInfo<Steps>& info) { return std::string(info.param.name); });

// After a load and prepare no run makes or frees a buffer of its own: the first two write the
// prepared ones, later runs and undo trade them. A kept block of the picture's size shows it, since
// a run that made a buffer would take it and one that freed a buffer would add one.
TEST(RunCommandBuffers, RunsAfterPrepareMakeNoBuffers) {
  Canvas display(QSize(5, 4), qRgb(0xC0, 0xFF, 0xC0), true);
  Canvas reference(QSize(5, 4), qRgb(0xC0, 0xFF, 0xC0), true);
  RunCommand command(display, reference);
  const QImage picture = scatteredPicture(800, 700, kRed, 0.3);
  reference.setPicture(picture);
  display.setPicture(picture);
  command.prepare();
  keepFreedBigBlocks(std::size_t(64) << 20);
  makeBigImage(picture.size(), QImage::Format_RGB32);  // freed at once, so kept
  const std::size_t kept = keptBigBytes();
  ASSERT_GE(kept, std::size_t(picture.sizeInBytes()));
  const auto run = [&] {
    command.run(
        PassKind::Mask, packedFromRgb32(kRed), 0, [] { return true; }, [](int, int) {});
    return display.Image().constBits();
  };
  const uchar* first = run();
  const uchar* second = run();
  EXPECT_EQ(keptBigBytes(), kept);
  EXPECT_NE(first, picture.constBits());
  EXPECT_NE(first, second);
  EXPECT_EQ(run(), first);
  // The undo lets the display's buffer go, and the next run writes it again.
  command.undo();
  EXPECT_EQ(run(), first);
  command.restore();
  run();
  EXPECT_EQ(keptBigBytes(), kept);
  keepFreedBigBlocks(0);
}

}  // namespace
}  // namespace pelorin
