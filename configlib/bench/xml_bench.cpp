// Parse and serialise throughput of the XML reader/writer on a 20-profile settings file and on a
// synthetic document of about 5 MB, beside pugixml and libxml2 parsing the same bytes; and the
// cost of exporting and importing 20 profiles.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "configlib/bench/bench_profiles.h"
#include "configlib/config_store.h"
#include "configlib/settings_file.h"
#include "configlib/xml.h"
#include "platform/device.h"
#include "platform/device_path.h"

namespace {

// Builds the test inputs once, on first use: a settings file exported from 20 generated profiles
// and decoded back to its XML text, and a generated document of at least 5 MiB. The parse
// benchmarks give our parser, pugixml and libxml2 a fresh copy of the same bytes each iteration.
// The serialise benchmarks parse once and time only writing text back. A last benchmark times a
// full export and import of the 20 profiles through kFile. Argument 0 selects the settings text
// and 1 the synthetic document.
std::filesystem::path gDevice;
constexpr char kFile[] = "\\Temp\\bench.zep";

struct Fixture {
  ConfigRecord profiles[20];
  GlobalSettings global;
  ThirdPartySettings thirdParty;
  std::string settingsText;   // the XML of a 20-profile settings file
  std::string syntheticText;  // about 5 MB

  // Runs inside the first fixture() call, which each benchmark makes before its timed loop, so
  // this setup is never timed.
  Fixture() {
    char pattern[] = "/tmp/zep-xml-bench-XXXXXX";
    gDevice = ::mkdtemp(pattern);
    std::string error;
    zep::platform::makeDeviceLayout(gDevice, error);
    zep::platform::setDeviceDir(gDevice);
    InitConfigStore();
    for (int i = 0; i < 20; ++i) profiles[i] = benchProfile(i + 1);
    GetGlobalSettings(&global);
    GetThirdPartySettings(&thirdParty);
    SettingsBundle b{20, profiles, &thirdParty, &global};
    ExportSettings(kFile, &b);
    std::ifstream in(*zep::platform::resolveDevicePath(std::string_view(kFile)), std::ios::binary);
    settingsText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The exported file holds each byte XORed with kSettingsFileKey; applying the same XOR again
    // gives back the XML text the parsers are fed.
    for (char& c : settingsText) c = static_cast<char>(c ^ kSettingsFileKey);

    // A wide and moderately deep document: records with attributes, texts with a few escapes,
    // line breaks between elements.
    syntheticText = "<?xml version=\"1.0\"?>\n<inventory site=\"depot &amp; yard\">\n";
    // The loop ends once the text reaches 5u << 20 = 5,242,880 bytes, so the result is that size
    // plus at most one device record and the closing tag.
    for (int i = 0; syntheticText.size() < 5u << 20; ++i) {
      syntheticText +=
          " <device id=\"" + std::to_string(i) + "\" kind=\"handheld\" state='in service'>\n";
      syntheticText += "  <name>Terminal " + std::to_string(i) + "</name>\n";
      syntheticText += "  <owner dept=\"logistics\">Warehouse &lt;north&gt; team " +
                       std::to_string(i % 17) + "</owner>\n";
      // Channels cycle through eight values in steps of 4: i = 0 gives 36, i = 7 gives 64, and i =
      // 8 gives 36 again.
      syntheticText +=
          "  <radio band=\"5GHz\" channel=\"" + std::to_string(36 + i % 8 * 4) + "\"/>\n";
      syntheticText += "  <note>Checked on shift " + std::to_string(i % 3) + "; battery at " +
                       std::to_string(i % 100) +
                       "% and scanner firmware 4.2.1 verified by the night crew.</note>\n";
      syntheticText += " </device>\n";
    }
    syntheticText += "</inventory>\n";
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(gDevice, ec);
  }
};

Fixture& fixture() {
  // A function-local static is built on the first call and destroyed at program exit, when its
  // destructor removes the temporary device folder.
  static Fixture f;
  return f;
}

const std::string& textOf(int which) {
  return which == 0 ? fixture().settingsText : fixture().syntheticText;
}

void setLabel(benchmark::State& state, int which) {
  state.SetLabel(which == 0 ? "settings file, 20 profiles" : "synthetic document");
  // Set after the loop because the iteration count is known only then; the rate counts input
  // bytes, so 100 iterations over a 5,242,880-byte text count 524,288,000 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(textOf(which).size()));
}

// Every parser gets a fresh copy per iteration (ours and pugixml's in-place mode rewrite it).
void BM_ParseOurs(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string& text = textOf(which);
  std::vector<char> buf(text.size());
  for (auto _ : state) {
    // The copy is inside the timed loop, so every parser pays the same memcpy cost.
    std::memcpy(buf.data(), text.data(), text.size());
    XmlDocument* doc = XmlParseBuffer(buf.data(), static_cast<long>(buf.size()));
    if (doc->error[0]) state.SkipWithError(doc->error);
    benchmark::DoNotOptimize(doc->firstChild);
    XmlFree(doc);
  }
  setLabel(state, which);
}

void BM_ParsePugixml(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string& text = textOf(which);
  std::vector<char> buf(text.size());
  for (auto _ : state) {
    std::memcpy(buf.data(), text.data(), text.size());
    pugi::xml_document doc;
    auto result = doc.load_buffer_inplace(buf.data(), buf.size());
    if (!result) state.SkipWithError(result.description());
    benchmark::DoNotOptimize(doc.first_child());
  }
  setLabel(state, which);
}

void BM_ParseLibxml2(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string& text = textOf(which);
  std::vector<char> buf(text.size());
  for (auto _ : state) {
    std::memcpy(buf.data(), text.data(), text.size());
    xmlDocPtr doc = xmlReadMemory(buf.data(), static_cast<int>(buf.size()), "bench.xml", nullptr,
                                  XML_PARSE_NONET);
    if (!doc) state.SkipWithError("libxml2 failed");
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
  }
  setLabel(state, which);
}

void BM_SerializeOurs(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  std::vector<char> buf(textOf(which).begin(), textOf(which).end());
  // The document is parsed once outside the loop so only XmlToText is timed; its text is released
  // with std::free on each iteration.
  XmlDocument* doc = XmlParseBuffer(buf.data(), static_cast<long>(buf.size()));
  size_t bytes = 0;
  for (auto _ : state) {
    char* out = XmlToText(doc);
    bytes = std::strlen(out);
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  XmlFree(doc);
  state.SetLabel(which == 0 ? "settings file, 20 profiles" : "synthetic document");
  // Unlike setLabel, the rate here counts the length of the text produced on the last iteration
  // rather than the input size.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_SerializePugixml(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  pugi::xml_document doc;
  doc.load_string(textOf(which).c_str());
  size_t bytes = 0;
  for (auto _ : state) {
    std::ostringstream out;
    // format_raw writes the nodes without indentation or added line breaks.
    doc.save(out, "", pugi::format_raw);
    bytes = out.str().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetLabel(which == 0 ? "settings file, 20 profiles" : "synthetic document");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_ExportImport20Profiles(benchmark::State& state) {
  Fixture& f = fixture();
  ConfigRecord back[20];
  GlobalSettings g;
  ThirdPartySettings t;
  for (auto _ : state) {
    // Every iteration writes the file at kFile and reads it back into separate records, so both
    // directions are timed together; the import bundle starts with a count of 0.
    SettingsBundle out{20, f.profiles, &f.thirdParty, &f.global};
    if (ExportSettings(kFile, &out)) state.SkipWithError("export failed");
    SettingsBundle in{0, back, &t, &g};
    if (ImportSettings(kFile, &in)) state.SkipWithError("import failed");
    // Reading a byte of the last imported profile keeps the import from being optimised away.
    benchmark::DoNotOptimize(back[19].Save4[0]);
  }
}

BENCHMARK(BM_ParseOurs)->Arg(0)->Arg(1);
BENCHMARK(BM_ParsePugixml)->Arg(0)->Arg(1);
BENCHMARK(BM_ParseLibxml2)->Arg(0)->Arg(1);
BENCHMARK(BM_SerializeOurs)->Arg(0)->Arg(1);
BENCHMARK(BM_SerializePugixml)->Arg(0)->Arg(1);
BENCHMARK(BM_ExportImport20Profiles)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
