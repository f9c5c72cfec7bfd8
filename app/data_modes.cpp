/*
 * Opens the data file and runs the modes that need no screen, down to the exit status.
 * RunWithoutDisplay opens the source, judges its records, gathers the operator's choices and hands
 * both to one writer, then flushes the output and ends with the summary of the check. A plain
 * report folds the judging into the writing. Data goes to one stream and messages to the other, so
 * the output can be piped.
 */
#include "app/data_modes.h"

#include <new>

#include "app/convert.h"
#include "app/input_check.h"
#include "app/report.h"
#include "app/sample_rows.h"
#include "app/saved_work.h"
#include "data/file_error.h"
#include "formats/open_source.h"
#include "platform/output_file.h"

namespace tensavg {
namespace {

// Both maps are filled together under the same site position, so a table found in one has its
// identity in the other.
struct Chosen {
  ChosenTables tables;
  std::map<int, SiteIdentity> sites;
};

}  // namespace

std::unique_ptr<SiteSource> OpenData(const Options& o, std::ostream& err) {
  OpenedSource opened;
  try {
    // The census covers every value of the file where a whole-file mode or
    // --strict asks for it.
    opened = OpenSiteSource({o.dataFile, o.inputFormat, o.coordinates, o.sitePattern,
                             o.samplesTable, o.strict || o.report || o.samples, o.encoding});
  } catch (const std::bad_alloc&) {
    err << "tensavg: out of memory while reading " << ShownName(o.dataFile) << '\n';
    return nullptr;
  }
  for (const Problem& message : opened.messages) err << ProblemText(message) << '\n';
  if (opened.error) err << "tensavg: " << ProblemText(*opened.error) << '\n';
  return std::move(opened.source);
}

int RunWithoutDisplay(const Options& o, const SiteSettings& settings, std::ostream& out,
                      std::ostream& err) {
  try {
    const std::unique_ptr<SiteSource> source = OpenData(o, err);
    if (!source) return 1;
    InputCheck check;
    const auto format = o.jsonFormat ? ReportFormat::Json : ReportFormat::Csv;
    // A plain report takes the census in its own pass and reads the file
    // once; --strict needs the census before the first row.
    bool reported = false;
    if (!o.convert && !o.samples && !o.strict && o.selectionPath.empty()) {
      RecordCensus census;
      bool refused = false;
      // The callback sees the census before the writer goes on, and its answer stops or continues
      // the writing. A false result without a refusal leaves the report unwritten, and the file
      // then takes the longer way through StartCheck and WriteReport.
      reported = WriteReportTakingCensus(
          *source, format, out, settings,
          [&](const RecordCensus& taken) {
            refused = NoKnownRecord(taken);
            if (refused) err << NoKnownRecordText(o.dataFile) << '\n';
            return !refused;
          },
          census);
      if (refused) return 1;
      if (reported) check.Start(census);
    }
    if (!reported) {
      if (const int status = StartCheck(*source, o.dataFile, o.strict, check, err); status != 0) {
        return status;
      }
    }

    Chosen chosen;
    if (!o.selectionPath.empty()) {
      SelectionStore choices;
      const std::string error =
          LoadChoices(o.selectionPath, *source, choices, err,
                      [&](const SiteIdentity& site, const SampleTable& table) {
                        chosen.tables[site.position] = table;
                        chosen.sites[site.position] = site;
                      });
      if (!error.empty()) {
        err << "tensavg: " << error << '\n';
        return 1;
      }
    }

    if (reported) {
      // The rows are written already.
    } else if (o.convert) {
      const ConvertCount count = WriteAsCollection(*source, out, chosen.tables);
      if (count.deselected > 0) {
        err << "tensavg: " << count.deselected << " of " << count.samples
            << " samples are deselected; the collection file has no place for that, so they "
               "are written as every other\n";
      }
    } else if (o.samples && o.magicFormat) {
      WriteMagicSampleTable(*source, o.coordinates, out, err, chosen.tables);
    } else if (o.samples) {
      WriteSampleTable(*source, format, out, chosen.tables);
    } else {
      // Rows of the chosen sites are computed beforehand from the chosen tables and handed over by
      // position; for the other sites WriteReport has just the source to go by.
      ChosenRows rows;
      for (const auto& [position, table] : chosen.tables) {
        rows[position] = ReportRow(chosen.sites[position], table, format, settings);
      }
      WriteReport(*source, format, out, settings, rows);
    }
    // A full disk or closed pipe may show only when the buffer is written out, so the stream is
    // tested after the flush; otherwise a lost report could end with status 0.
    out.flush();
    if (!out) {
      const char* what = o.convert   ? "the collection file"
                         : o.samples ? "the samples"
                                     : "the report";
      err << "tensavg: cannot write " << what << " to standard output\n";
      return 1;
    }
    err << check.Summary(o.dataFile);
    return 0;
  } catch (const FileError& e) {
    // Rows already made are pushed out before the message, so they are not left in the buffer
    // while the error is shown.
    out.flush();
    err << e.what() << '\n';
    return 1;
  } catch (const std::bad_alloc&) {
    // bad_alloc is itself a std::exception, so this handler has to stand before the general one to
    // give its own message.
    out.flush();
    err << "tensavg: out of memory while reading " << ShownName(o.dataFile) << '\n';
    return 1;
  } catch (const std::exception& e) {
    out.flush();
    err << "tensavg: " << e.what() << " while reading " << ShownName(o.dataFile) << '\n';
    return 1;
  }
}

}  // namespace tensavg
