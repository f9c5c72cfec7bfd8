// Writers of specimens in other formats: the MagIC 3 specimens table, and
// the collection format.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tensor/sym_tensor.h"

namespace tensavg {

// One row of a MagIC specimens table.
struct MagicRow {
  std::string specimen, sample, site;
  SymTensor tensor;        // any positive trace: written at unit trace
  double mean = 1;         // aniso_s_mean, the mean susceptibility
  int tiltCorrection = 0;  // -1 specimen, 0 geographic, 100 tilt-corrected
  bool good = true;        // result_quality g, else b
};

// `tab<TAB>specimens`, the column names, then a row each: aniso_s as
// s1:...:s6 at unit trace with 10 significant digits, aniso_type AMS. Tabs
// and line ends in names are written as blanks.
void WriteMagicSpecimens(std::ostream& out, const std::vector<MagicRow>& rows);

// One sample of a collection file: its principal values and axes, K1 >= K2
// >= K3, declinations and inclinations in degrees (inclination positive
// down), and the AMO record's two orientation angles.
struct CollectionSample {
  std::string name;
  double D1 = 0, I1 = 0, K1 = 0, D2 = 0, I2 = 0, K2 = 0, D3 = 0, I3 = 0, K3 = 0;
  double orient1 = 0, orient2 = 0;
};
struct CollectionSite {
  std::string name;
  std::vector<CollectionSample> samples;
};

// COL with the collection's name, then per site `SIT,n,"name"` (n = 1, 2...)
// and per sample an AMO record (its name, its orientation angles) and an ANI
// record (its name, the principal values and axes). Values with 7
// significant digits, beyond the collection reader's float. Names are quoted;
// a double quote in a name, which the format cannot hold, becomes a single
// one.
void WriteCollection(std::ostream& out, const std::string& collectionName,
                     const std::vector<CollectionSite>& sites);
// The same in steps, for a writer that holds one site at a time: the COL
// record, then each site with its number.
void WriteCollectionStart(std::ostream& out, const std::string& collectionName);
void WriteCollectionSite(std::ostream& out, int number, const CollectionSite& site);

// The MagIC specimens table in steps: the two header lines, then rows.
void WriteMagicHeader(std::ostream& out);
void WriteMagicRows(std::ostream& out, const std::vector<MagicRow>& rows);

}  // namespace tensavg
