// Recordings taken as one timeline: offsets, the mapping of a span to pieces of each recording,
// and the refusal of recordings that do not continue one another, naming the gap.
#include "ExportFixture.h"

#include "RecordingSpan.h"

namespace {

using recgen::TelemetryForm;

TEST_F(ExportFixture, ConsecutiveRecordingsMakeOneTimelineAndASpanMapsToPiecesOfThem)
{
  // Each 3 s long; the second starts 3 s after the first by its name, the third 4 s after the
  // second (a second late, within the rule).
  const std::string a = Write("20261210_100000_N.mp4", Drive(TelemetryForm::Csv, 3));
  const std::string b = Write("20261210_100003_N.mp4", Drive(TelemetryForm::Csv, 3, 3));
  const std::string c = Write("20261210_100007_N.mp4", Drive(TelemetryForm::Csv, 3, 6));
  RecordingSpan span;
  std::string error;
  ASSERT_TRUE(span.Open({a, b, c}, &error)) << error;
  ASSERT_EQ(span.Files().size(), 3u);
  const double la = span.Files()[0].seconds, lb = span.Files()[1].seconds, lc = span.Files()[2].seconds;
  EXPECT_NEAR(la, 3.0, 0.05);
  EXPECT_EQ(span.Files()[0].offset, 0.0);
  EXPECT_EQ(span.Files()[1].offset, la) << "each begins where the one before ends";
  EXPECT_EQ(span.Files()[2].offset, la + lb);
  EXPECT_EQ(span.Seconds(), la + lb + lc);

  const struct {
    const char* name;
    double from, to;
    std::vector<SpanPart> parts;
  } cases[] = {
      {"within one", 0.5, 2.5, {{0, 0.5, 2.5}}},
      {"across a join", 2.0, la + 1.0, {{0, 2.0, la}, {1, 0.0, 1.0}}},
      {"over all three", 1.0, la + lb + 2.0, {{0, 1.0, la}, {1, 0.0, lb}, {2, 0.0, 2.0}}},
      {"from a join", la, la + 1.0, {{1, 0.0, 1.0}}},
      {"up to a join", 1.0, la, {{0, 1.0, la}}},
      {"past the end", la + lb + 1.0, 100.0, {{2, 1.0, lc}}},
      {"wholly past the end", 100.0, 200.0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<SpanPart> parts = span.Parts(c.from, c.to);
    ASSERT_EQ(parts.size(), c.parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(parts[i].file, c.parts[i].file);
      EXPECT_NEAR(parts[i].from, c.parts[i].from, 1e-9);
      EXPECT_NEAR(parts[i].to, c.parts[i].to, 1e-9);
    }
  }
  EXPECT_EQ(span.At(0.5).file, 0);
  EXPECT_EQ(span.At(la).file, 1) << "the later recording where two meet";
  EXPECT_NEAR(span.At(la + 0.25).from, 0.25, 1e-9);
  EXPECT_EQ(span.At(500).file, 2);
}

TEST_F(ExportFixture, RecordingsThatDoNotContinueOneAnotherAreRefusedNamingTheGap)
{
  const std::string a = Write("20261210_100000_N.mp4", Drive(TelemetryForm::Csv, 3));
  // Starts 6 s after the first one's end; one 4 s before it; one without a time in its name.
  const std::string late = Write("20261210_100009_N.mp4", Drive(TelemetryForm::Csv, 3));
  const std::string early = Write("20261210_095959_N.mp4", Drive(TelemetryForm::Csv, 3));
  const std::string unnamed = Write("clip.mp4", Drive(TelemetryForm::Csv, 3));
  const std::string missing = (dir_ / "20261210_100003_N.mp4").string();
  std::filesystem::create_directory(dir_ / "20261210_100003_F.mp4");
  const std::string folder = (dir_ / "20261210_100003_F.mp4").string();
  const struct {
    std::vector<std::string> files;
    std::string error;
  } cases[] = {
      {{a, late}, late + " does not continue " + a + ": it starts 6.0 s after that one's end"},
      {{late, a}, a + " does not continue " + late + ": it starts 12.0 s before that one's end"},
      {{a, early}, early + " does not continue " + a + ": it starts 4.0 s before that one's end"},
      {{a, unnamed}, unnamed + ": its name carries no start time"},
      {{unnamed, a}, unnamed + ": its name carries no start time"},
      {{a, missing}, missing + ": no such file"},
      {{a, folder}, folder + ": cannot be opened as a recording"},
      {{}, "no recording given"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    RecordingSpan span;
    std::string error;
    EXPECT_FALSE(span.Open(c.files, &error));
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    EXPECT_TRUE(span.Files().empty());
  }
  // One recording alone needs no time in its name.
  RecordingSpan alone;
  std::string error;
  EXPECT_TRUE(alone.Open({unnamed}, &error)) << error;
}

}  // namespace
