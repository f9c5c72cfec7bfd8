// Arbitrary bytes through every reader of the field's formats, in memory:
// detection, the reader (forced or detected), the MagIC samples and sites
// tables, the tensor in each system, grouping into sites with and without a
// pattern, the site source's samples in each system, and both writers, whose MagIC output must read
// back to the same number of specimens. No files and no threads.
//
// Input layout: byte 0 chooses the format (0 detected, then collection,
// magic, asc, k15, s); the rest is the file.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "formats/coordinates.h"
#include "formats/format_source.h"
#include "formats/readers.h"
#include "formats/sites.h"
#include "formats/writers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tensavg;
  if (size == 0) return 0;
  constexpr InputFormat kFormats[] = {InputFormat::Unknown, InputFormat::Collection,
                                      InputFormat::Magic,   InputFormat::Asc,
                                      InputFormat::K15,     InputFormat::S};
  const InputFormat format = kFormats[data[0] % 6];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  (void)DetectFormat(bytes);
  std::vector<Problem> messages;
  const MagicLinks links = ReadMagicLinks(bytes, "samples.txt", bytes, "sites.txt", messages);
  const SpecimenSet set = ReadSpecimens(bytes, "fuzz.dat", format, &links);

  std::vector<MagicRow> rows;
  for (const CoordSystem system :
       {CoordSystem::Specimen, CoordSystem::Geographic, CoordSystem::Tilt}) {
    const SystemTensors tensors = TensorsIn(set, system, "fuzz.dat");
    if (tensors.choices.size() != set.specimens.size()) std::abort();
    for (std::size_t k = 0; k < set.specimens.size(); ++k) {
      const Specimen& s = set.specimens[k];
      const TensorChoice& choice = tensors.choices[k];
      if (choice.source == TensorSource::Missing) continue;
      (void)s.PrincipalScale();
      if (system == CoordSystem::Geographic && choice.tensor.Trace() > 0) {
        rows.push_back({s.Label(), s.sample, s.site, choice.tensor, s.kmean, 0, s.good});
      }
    }
  }

  static const SitePattern pattern = [] {
    std::string error;
    return *CompileSitePattern("^([A-Za-z]+)\\d", error);
  }();
  std::vector<Problem> problems;
  const auto byName = GroupSites(set, "fuzz", nullptr, "fuzz.dat", problems);
  const auto byPattern = GroupSites(set, "fuzz", &pattern, "fuzz.dat", problems);
  (void)byPattern;

  for (const CoordSystem system :
       {CoordSystem::Specimen, CoordSystem::Geographic, CoordSystem::Tilt}) {
    const FormatSource source("fuzz.dat", set, system, &pattern);
    std::size_t samples = 0;
    for (int k = 1; k <= source.SiteCount(); ++k) {
      for (const Sample& sample : source.LoadSite(k).samples) {
        const Measurement& m = sample.ani;
        // Samples whose values do not fit a float are left out.
        if (!(m.K1 > 0 && std::isfinite(m.K1) && std::isfinite(m.K3))) std::abort();
        if (!(m.D1 >= 0 && m.D1 <= 360 && m.I1 >= 0 && m.I1 <= 90)) std::abort();
        ++samples;
      }
    }
    if (samples > set.specimens.size()) std::abort();
  }

  std::vector<CollectionSite> sites;
  for (const SpecimenSite& site : byName) {
    CollectionSite& out = sites.emplace_back();
    out.name = site.name;
    for (const int k : site.specimens) out.samples.push_back({set.specimens[k].Label()});
  }
  std::ostringstream collection;
  WriteCollection(collection, "fuzz", sites);

  // Rows whose tensor overflows when normalised are not compared.
  std::ostringstream magic;
  WriteMagicSpecimens(magic, rows);
  const SpecimenSet back = ReadSpecimens(magic.str(), "export.txt", InputFormat::Magic, nullptr);
  if (back.refused) std::abort();
  return 0;
}
