/*
 * Turns the sites of a source into the text records of a collection file. A site's table comes
 * from the operator's choices when they hold one, else from the source, and each sample is
 * flattened to nine doubles before the record writers see it. The same pass counts the samples and
 * the deselected ones for the caller's message.
 */
#include "app/convert.h"

#include <algorithm>

#include "app/report.h"
#include "formats/principal.h"
#include "formats/writers.h"

namespace tensavg {
namespace {

CollectionSample CollectionSampleOf(const Sample& sample) {
  CollectionSample out;
  out.name = WithoutLeadingBlanks(sample.SampleLabel);
  out.orient1 = sample.Orient1;
  out.orient2 = sample.Orient2;
  const Measurement& m = sample.ani;
  double values[9] = {m.D1, m.I1, m.K1, m.D2, m.I2, m.K2, m.D3, m.I3, m.K3};
  // The loaded values are a fallback: with a tensor all nine are replaced, so the two sources are
  // not mixed within a sample. Axis k fills places 3k to 3k + 2, so k = 1 gives D2, I2 and K2 at
  // 3, 4 and 5.
  if (sample.tensor) {
    const auto axes = PrincipalAxesOf(*sample.tensor, 1);
    for (int k = 0; k < 3; ++k) {
      values[3 * k] = axes[k].D;
      values[3 * k + 1] = axes[k].I;
      values[3 * k + 2] = axes[k].K;
    }
  }
  out.D1 = values[0], out.I1 = values[1], out.K1 = values[2];
  out.D2 = values[3], out.I2 = values[4], out.K2 = values[5];
  out.D3 = values[6], out.I3 = values[7], out.K3 = values[8];
  return out;
}

}  // namespace

ConvertCount WriteAsCollection(const SiteSource& source, std::ostream& out,
                               const ChosenTables& chosen) {
  ConvertCount count;
  const int sites = source.SiteCount();
  WriteCollectionStart(out, source.CollectionName());
  // A file without site records is one site, written with a SIT record only
  // when it has samples.
  for (int k = 1; k <= std::max(sites, 1); ++k) {
    const auto choice = chosen.find(k);
    const SampleTable table = choice == chosen.end() ? source.LoadSite(k) : choice->second;
    if (sites == 0 && table.samples.empty()) break;
    const SiteIdentity id = source.Identity(k);
    CollectionSite site{id.name.empty() ? id.numberText : id.name, {}};
    site.samples.reserve(table.samples.size());
    for (const Sample& sample : table.samples) {
      site.samples.push_back(CollectionSampleOf(sample));
      ++count.samples;
      if (!sample.Selected) ++count.deselected;
    }
    WriteCollectionSite(out, k, site);
  }
  out.flush();
  return count;
}

}  // namespace tensavg
