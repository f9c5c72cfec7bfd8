#include "formats/open_source.h"

#include <filesystem>
#include <fstream>

#include "data/collection_source.h"
#include "formats/format_source.h"
#include "formats/readers.h"
#include "formats/sites.h"

namespace tensavg {

namespace {

// Enough for the few first lines the formats are told apart by.
constexpr std::size_t kDetectBytes = 64 * 1024;

}  // namespace

std::optional<InputFormat> DetectFileFormat(const std::string& path) {
  // A FIFO or a device is never opened here: reading it could wait for ever.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string head(kDetectBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  if (in.bad()) return std::nullopt;
  head.resize(static_cast<std::size_t>(in.gcount()));
  return DetectFormat(head);
}

OpenedSource OpenSiteSource(const SourceRequest& request) {
  OpenedSource opened;
  InputFormat format = request.format;
  if (format == InputFormat::Unknown) {
    // A file that cannot be opened goes to the collection reader, which
    // reports it as it always has.
    format = DetectFileFormat(request.path).value_or(InputFormat::Collection);
  }
  std::error_code ec;
  if (format != InputFormat::Collection && std::filesystem::exists(request.path, ec) &&
      !std::filesystem::is_regular_file(request.path, ec)) {
    opened.error = Problem{request.path, 0, "is not a regular file"};
    return opened;
  }
  if (format == InputFormat::Collection) {
    if (!request.sitePattern.empty()) {
      opened.messages.push_back(
          {request.path, 0,
           "a collection file numbers its own sites: the site pattern is not used"});
    }
    opened.source = std::make_unique<CollectionSource>(
        request.path, PassPieces{},
        request.checkEveryNumber ? NumberCheck::WholeFile : NumberCheck::PerSite, request.names);
    return opened;
  }

  std::optional<SitePattern> pattern;
  if (!request.sitePattern.empty()) {
    std::string why;
    pattern = CompileSitePattern(request.sitePattern, why);
    if (!pattern) {
      opened.error = Problem{request.path, 0,
                             "the site pattern \"" + request.sitePattern +
                                 "\" is not a valid regular expression: " + why};
      return opened;
    }
  }

  // Unknown only when the file could not be told apart: ReadSpecimens refuses it.
  const TextDecoder names(request.names);
  Problem refusal;
  std::unique_ptr<FormatSource> source =
      FormatSource::Read(request.path, format, request.samplesTable, request.coordinates,
                         pattern ? &*pattern : nullptr, &names, refusal);
  if (!source) {
    opened.error = refusal;
    return opened;
  }
  opened.messages = source->Messages();
  opened.source = std::move(source);
  return opened;
}

}  // namespace tensavg
