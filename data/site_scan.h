// The first pass over the data file, which builds the site index: record by
// record, and the same pass cut into pieces (file_pieces.h) that are read at
// once on several threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/field_reader.h"
#include "data/file_pieces.h"
#include "data/plain_record.h"
#include "data/site_index.h"
#include "platform/text/text_decoder.h"

namespace tensavg {

// Every SIT record is kept, however many. The census counts every record and
// checks its fields; the numbers of the ANI records only with
// `checkNumbers`. The collection's name is decoded to UTF-8 by `names`.
// Throws FileError when the file cannot be opened or read.
SiteIndex BuildSiteIndex(const std::string& fileName, bool checkNumbers = false,
                         TextEncoding names = TextEncoding::Detect);

// Reads the records of the first pass: a COL record gives the collection's
// name, a SIT record a site entry, and every other record is passed over.
class SiteScanner {
 public:
  // With `census`, every record read is added to it (numbers checked when
  // `checkNumbers`). With `plain`, the plain AMO and ANI lines passed over are
  // kept in it (see SkipOtherRecords).
  explicit SiteScanner(FieldReader& reader, RecordCensus* census = nullptr,
                       bool checkNumbers = false, PlainRecords* plain = nullptr)
      : reader_(reader), census_(census), checkNumbers_(checkNumbers), plainRecords_(plain) {}

  enum class Stop {
    Site,   // a SIT record was read; Entry() is its entry
    Limit,  // the next record begins at or after the limit; none of it is read
    End,    // the end of the file
  };
  Stop Next(std::int64_t limit = kNoLimit);

  // Records read from now on are not added to the census.
  void StopCensus() { census_ = nullptr; }
  // The plain AMO and ANI lines passed over from now on are kept in `plain`
  // (none when null).
  void KeepPlainRecords(PlainRecords* plain) { plainRecords_ = plain; }

  const SiteEntry& Entry() const { return entry_; }
  // Where the reading of the last SIT record's type began: the end of the
  // records before it.
  std::int64_t RecordOffset() const { return recordOffset_; }
  // The name of the last COL record read, if there was one, as its bytes.
  const std::optional<std::string>& CollectionName() const { return collection_; }

 private:
  FieldReader& reader_;
  RecordCensus* census_;
  bool checkNumbers_;
  PlainRecords* plainRecords_;
  std::string rest_;  // the rest of a line the census reads field by field
  SiteEntry entry_;
  std::int64_t recordOffset_ = 0;
  std::optional<std::string> collection_;
};

// The first pass read in pieces of `pieceBytes` on up to `threads` threads,
// all from one opening of the file. Each piece is checked to begin where the
// one before it ended; one that does not (its first line lies inside a record
// that began earlier) is read again from there. The result is what reading
// the whole file in order gives.
SiteIndex BuildSiteIndexInPieces(const std::string& fileName, std::int64_t pieceBytes,
                                 unsigned threads, bool checkNumbers = false,
                                 TextEncoding names = TextEncoding::Detect);

}  // namespace tensavg
