/*
 * Checks how an operator's sample choices are kept as text and applied to the samples of a site.
 * ParseSelection turns text into a store or an error message, and SelectionText writes a store
 * back in a fixed order. StatesForSite lays the stored rows over the defaults of the data file,
 * and SetSiteStates puts back only what differs from them. Rows that fit no sample are reported
 * with a reason and stay in the store. The last test takes the same path through a file on disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "selection/selection_file.h"
#include "selection/selection_match.h"
#include "test_support.h"

namespace tensavg {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Only the last part of this path appears in the selection text, as the header below shows, so the
// directory plays no part in the comparison.
constexpr const char* kData = "/field/2024/collection.dat";
constexpr const char* kHeader = "data_file,collection.dat\nsite,site_id,sample,label,selected\n";

// For text that must parse. A failed expectation is recorded but does not stop the test, so the
// store is returned either way.
SelectionStore Parsed(const std::string& text) {
  const SelectionRead read = ParseSelection(text, "choices.csv", kData);
  EXPECT_EQ(read.error, "");
  return read.store;
}

// Site 2, "12", of four samples; the data file leaves the last one out.
const SelectionSite kSite{2, "12"};
// The labels carry leading blanks, while stored rows hold them trimmed, so matching has to
// disregard the blanks. The false default of the fourth sample lets a stored 1 count as a
// difference too.
const std::vector<SampleDefault> kSamples = {{"  12-A1[sma]", true},
                                             {"  12-A2[sma]", true},
                                             {"  12-A3[sma]", true},
                                             {"  12-A4[s.a]", false}};

// Fields with a comma or a quote are written in quotes, with inner quotes doubled; an empty site
// id or blanks inside a name need none.
TEST(SelectionFile, WrittenTextReadsBackToTheSameRows) {
  SelectionStore store = NewSelection(kData);
  store.rows = {
      {1, "", 2, "plain", false, 0},
      {3, "7.5", 1, "has, comma", false, 0},
      {3, "7.5", 4, "a \"quoted\" name", true, 0},
      {12, "Serra do Mar", 10, "SM-10", false, 0},
  };
  const std::string text = SelectionText(store);
  EXPECT_EQ(text, std::string(kHeader) +
                      "1,,2,plain,0\n"
                      "3,7.5,1,\"has, comma\",0\n"
                      "3,7.5,4,\"a \"\"quoted\"\" name\",1\n"
                      "12,Serra do Mar,10,SM-10,0\n");
  const SelectionStore back = Parsed(text);
  // Stops the test on a mismatch, since the loop uses one index for both lists. The line numbers
  // are not compared: the rows built here hold 0, the parsed ones the line they stood on.
  ASSERT_EQ(back.rows.size(), store.rows.size());
  for (std::size_t i = 0; i < back.rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.rows[i].site, store.rows[i].site);
    EXPECT_EQ(back.rows[i].siteId, store.rows[i].siteId);
    EXPECT_EQ(back.rows[i].sample, store.rows[i].sample);
    EXPECT_EQ(back.rows[i].label, store.rows[i].label);
    EXPECT_EQ(back.rows[i].selected, store.rows[i].selected);
  }
  EXPECT_EQ(SelectionText(back), text);
}

TEST(SelectionFile, HandEditedFileIsReadAndWrittenInOrder) {
  // Out of order, CRLF line ends, blanks around fields and a blank line, as an editor leaves it.
  const std::string text =
      "data_file, collection.dat\r\n"
      "site,site_id,sample,label,selected\r\n"
      "5, 3 ,2,  3-B2[sma] ,0\r\n"
      "\r\n"
      "2,12,4,12-A4[s.a], 1\r\n"
      "2,12,1,12-A1[sma],0\r\n";
  // Rows come out by site and then by sample, with plain line ends, trimmed fields and no blank
  // line: 2/1, 2/4, 5/2.
  EXPECT_EQ(SelectionText(Parsed(text)), std::string(kHeader) +
                                             "2,12,1,12-A1[sma],0\n"
                                             "2,12,4,12-A4[s.a],1\n"
                                             "5,3,2,3-B2[sma],0\n");
}

TEST(SelectionFile, FileOfAnotherDataFileIsRefused) {
  const SelectionRead read = ParseSelection(
      "data_file,other.dat\nsite,site_id,sample,label,selected\n", "choices.csv", kData);
  EXPECT_EQ(read.error,
            "choices.csv, line 1: these choices belong to the data file other.dat, not to "
            "collection.dat");
}

TEST(SelectionFile, MalformedLinesAreNamed) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::string rows = kHeader;
  const std::vector<Case> cases = {
      {"", "line 1: the first line must be data_file"},
      {"site,site_id,sample,label,selected\n", "line 1: the first line must be data_file"},
      {"data_file,collection.dat\nsite,sample,label,selected\n",
       "line 2: the columns must be site,site_id,sample,label,selected"},
      {rows + "2,12,1,12-A1[sma]\n", "line 3: a row has 5 fields"},
      {rows + "2,12,1,12-A1[sma],0,extra\n", "line 3: a row has 5 fields"},
      {rows + "2,12,1,12-A1[sma],0\n0,12,1,x,0\n", "line 4: site must be a whole number from 1"},
      {rows + "2,12,-1,x,0\n", "line 3: sample must be a whole number from 1"},
      {rows + "2,12,1.5,x,0\n", "line 3: sample must be a whole number from 1"},
      {rows + "99999999999,12,1,x,0\n", "line 3: site must be a whole number from 1"},
      {rows + "2,12,1,x,yes\n", "line 3: selected must be 0 or 1, not \"yes\""},
      {rows + "2,12,1,,0\n", "line 3: the label is empty"},
      {rows + "2,12,1,\"x,0\n", "line 3: a quoted field is not closed"},
      {rows + "2,12,1,\"x\"y,0\n", "line 3: text after the closing quote of field 4"},
      {rows + "\n2,12,1,x,0\n2,12,1, x ,1\n",
       "line 5: sample 1 of site 2 is given already on line 4"},
  };
  for (const Case& c : cases) {
    const SelectionRead read = ParseSelection(c.text, "choices.csv", kData);
    // rfind with position 0 can match only at the start, so this asks for a prefix and lets the
    // message go on after it.
    EXPECT_EQ(read.error.rfind("choices.csv, " + c.error, 0), 0u)
        << "text:\n"
        << c.text << "error: " << read.error;
  }
}

TEST(SelectionMatch, StoredChoicesApplyAndOnlyDifferencesAreStored) {
  SelectionStore store = NewSelection(kData);
  const SiteStates fresh = StatesForSite(store, kSite, kSamples);
  EXPECT_EQ(fresh.selected, (std::vector<bool>{true, true, true, false})) << "the defaults";

  // Sample 2 left out, sample 4 taken in although the data file leaves it out.
  SetSiteStates(store, kSite, kSamples, {true, false, true, true});
  // Samples 1 and 3 equal their defaults and get no row. Sample 2 went from true to false and
  // sample 4 from false to true, so these two are written.
  EXPECT_EQ(SelectionText(store), std::string(kHeader) +
                                      "2,12,2,12-A2[sma],0\n"
                                      "2,12,4,12-A4[s.a],1\n");
  // Goes through the text and back, so the match is made with labels that have lost their leading
  // blanks.
  const SiteStates again = StatesForSite(Parsed(SelectionText(store)), kSite, kSamples);
  EXPECT_EQ(again.selected, (std::vector<bool>{true, false, true, true}));
  EXPECT_TRUE(again.unmatched.empty());

  // Another site's choices are its own.
  SetSiteStates(store, {1, "11"}, {{"11-A1[sma]", true}}, {false});
  EXPECT_EQ(StatesForSite(store, kSite, kSamples).selected, again.selected);

  // Back at the defaults, site 2 has no differences left, so its rows disappear and only the row
  // of site 1 remains.
  SetSiteStates(store, kSite, kSamples, {true, true, true, false});
  EXPECT_EQ(SelectionText(store), std::string(kHeader) + "1,11,1,11-A1[sma],0\n");
}

// Rows for another version of the data file: not applied, reported, and never dropped.
TEST(SelectionMatch, RowsThatNoLongerFitAreReportedAndKept) {
  SelectionStore store = Parsed(std::string(kHeader) +
                                "2,12,1,12-A1[sma],0\n"  // applies
                                "2,12,3,12-Z3[sma],0\n"  // another sample is third now
                                "2,12,9,12-A9[sma],0\n"  // the site has four samples
                                "3,14,1,14-A1[sma],0\n"  // site 3 is another site now
                                "8,30,1,30-A1[sma],0\n"  // there is no site 8
  );
  const SiteStates states = StatesForSite(store, kSite, kSamples);
  EXPECT_EQ(states.selected, (std::vector<bool>{false, true, true, false}));
  ASSERT_EQ(states.unmatched.size(), 2u);
  EXPECT_EQ(UnmatchedRowMessage("choices.csv", states.unmatched[0]),
            "choices.csv, line 4: site 2 (12), sample 3 (12-Z3[sma]) is not applied: sample 3 "
            "of site 2 is now 12-A3[sma]; the row is kept");
  EXPECT_EQ(states.unmatched[1].reason, "site 2 (12) has 4 samples");

  // The ids are given in site order. Site 2 is still "12" and passes; site 3 is now "15" where the
  // row says "14", and site 8 lies past the end of the list.
  const std::vector<UnmatchedRow> missing = RowsOfMissingSites(store, {"11", "12", "15"});
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(missing[0].row.line, 6);
  EXPECT_EQ(missing[0].reason, "site 3 is now 15");
  EXPECT_EQ(missing[1].row.line, 7);
  EXPECT_EQ(missing[1].reason, "the data file has 3 sites");
  // Sites above the count of 3 are left out, and site 2 appears once for its three rows. Site 3 is
  // listed even though its id no longer agrees.
  EXPECT_EQ(SitesWithRows(store, 3), (std::vector<int>{2, 3}));

  // The operator changes site 2, even sample 3: every row that did not fit is still written.
  SetSiteStates(store, kSite, kSamples, {true, true, false, false});
  // Sample 1 is back at its default, so its row goes. Sample 3 gets a new row under its present
  // label, after the old 12-Z3 row, which is kept.
  EXPECT_EQ(SelectionText(store), std::string(kHeader) +
                                      "2,12,3,12-Z3[sma],0\n"
                                      "2,12,3,12-A3[sma],0\n"
                                      "2,12,9,12-A9[sma],0\n"
                                      "3,14,1,14-A1[sma],0\n"
                                      "8,30,1,30-A1[sma],0\n");
}

// The functions that return a message use an empty string for success, as the checks on a missing
// file and on saving show.
TEST(SelectionFile, SavedFileIsReadBackAndOnlyRegularFilesAreRead) {
  TempDir dir;
  const std::string path = (dir / "choices.csv").string();
  const SelectionRead none = ReadSelectionFile(path, kData);
  EXPECT_EQ(none.error, "");
  EXPECT_TRUE(none.store.rows.empty()) << "a file not there yet holds no choices";

  SelectionStore store = none.store;
  SetSiteStates(store, kSite, kSamples, {false, true, true, false});
  ASSERT_EQ(SaveSelection(path, store), "");
  const SelectionRead read = ReadSelectionFile(path, kData);
  EXPECT_EQ(read.error, "");
  // What was read must write out to exactly the contents of the file, so saving and reading lose
  // nothing.
  EXPECT_EQ(SelectionText(read.store), ReadFile(path));
  EXPECT_EQ(StatesForSite(read.store, kSite, kSamples).selected,
            (std::vector<bool>{false, true, true, false}));

  const std::string fifo = (dir / "fifo").string();
  // Opening a fifo for reading normally blocks until a writer appears, so the kind of file has to
  // be checked before it is opened, or this test would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(ReadSelectionFile(fifo, kData).error,
            "Cannot read the selection file " + fifo + ": it is not a regular file");

  WriteFile(path, "data_file,other.dat\n");
  EXPECT_NE(ReadSelectionFile(path, kData).error.find(path + ", line 1: these choices belong"),
            std::string::npos);
}

}  // namespace
}  // namespace tensavg
