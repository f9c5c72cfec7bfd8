// Saving on a full disk: nothing is lost, what cannot be written waits for the next try, and
// the session is never ended by it.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>

#include "app/report.h"
#include "app/saved_work.h"
#include "data/collection_source.h"
#include "platform/display.h"
#include "platform/offscreen_host.h"
#include "test_support.h"

namespace tensavg {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

const std::string kFixture = std::string(TENSAVG_FIXTURES) + "/report/means.dat";

// A disk that is full past `bytes`: while it lasts, no file of this process grows beyond that
// size. A write that would cross it is cut short there, or fails with EFBIG, as on a full disk.
class FullPast {
 public:
  explicit FullPast(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FullPast() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};

// The test body runs in a fresh folder, where G makes its work file.
class FullDisk : public ::testing::Test {
 protected:
  FullDisk() : saved_(fs::current_path()) { fs::current_path(dir_.path()); }
  ~FullDisk() override { fs::current_path(saved_); }

  TempDir dir_;
  fs::path saved_;
  CollectionSource source{kFixture};
  OffscreenHost host{{}};
  Display display{host};
  std::ostringstream err;
};

TEST_F(FullDisk, MeansRowsWaitForRoomAndLandWholeInOrder) {
  SavedWork work;
  work.meansPath = "means.csv";
  // Its last line has no end; the first row saved starts a fresh one.
  const std::string before = std::string(4000, 'a') + "\n" + std::string(80, 'b');
  WriteFile(work.meansPath, before);
  const SampleTable one = source.LoadSite(1), two = source.LoadSite(2), three = source.LoadSite(3);
  {
    const FullPast full(4096);
    SaveMean(work, source.Identity(1), one, display, err);
    EXPECT_TRUE(ReadFile(work.meansPath) == before) << "nothing of the row stays";
    SaveMean(work, source.Identity(2), two, display, err);
    EXPECT_TRUE(ReadFile(work.meansPath) == before);
  }
  EXPECT_TRUE(work.failed);
  EXPECT_NE(err.str().find("means file means.csv"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("2 rows are kept"), std::string::npos) << err.str();

  SaveMean(work, source.Identity(3), three, display, err);
  EXPECT_EQ(work.unsavedMeans, "");
  EXPECT_TRUE(ReadFile(work.meansPath) == before + "\n" + MeanRow(source.Identity(1), one) +
                                              MeanRow(source.Identity(2), two) +
                                              MeanRow(source.Identity(3), three));
  EXPECT_EQ(FinishSaving(work, err), 1) << "a failure during the session still counts";
}

TEST_F(FullDisk, ChoicesThatCannotBeWrittenAreWrittenAtTheNextChange) {
  SavedWork work;
  work.selectionPath = "sel.csv";
  work.choices = NewSelection(kFixture);
  const SiteIdentity site = source.Identity(1);
  SampleTable table = source.LoadSite(1);
  const auto defaults = SampleDefaults(table);
  std::vector<bool> states(defaults.size(), true);

  table.At(1).Selected = false;
  RecordChoices(work, site, defaults, states, table, err);
  const std::string saved = ReadFile(work.selectionPath);
  EXPECT_NE(saved.find("1,101,1,"), std::string::npos) << saved;
  states[0] = false;

  table.At(2).Selected = false;
  {
    const FullPast full(saved.size());
    RecordChoices(work, site, defaults, states, table, err);
  }
  EXPECT_TRUE(ReadFile(work.selectionPath) == saved) << "the old file, whole";
  EXPECT_TRUE(work.choicesUnsaved);
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1)
      << "no temporary file left";
  EXPECT_NE(err.str().find("selection file sel.csv"), std::string::npos) << err.str();

  EXPECT_EQ(FinishSaving(work, err), 1);
  EXPECT_FALSE(work.choicesUnsaved);
  EXPECT_NE(ReadFile(work.selectionPath).find("1,101,2,"), std::string::npos);
}

}  // namespace
}  // namespace tensavg
