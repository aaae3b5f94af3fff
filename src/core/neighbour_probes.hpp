// Questions a file's job asks about its neighbours on the file system (does "pkg/__init__.py"
// exist? which names does this header's directory hold?), answered once per run: the first
// job to ask looks, every later one reads the answer.
//
// The driver owns one memo per run and hands it to detection and to every extract call;
// nothing outlives the run, so an edit on disk takes effect on the next run. Safe to use
// from any number of threads at once without locks on the way of a lookup: two threads
// that ask the same new question at once may both look, and one answer is kept.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qov {

class NeighbourProbes {
 public:
  NeighbourProbes();
  ~NeighbourProbes();
  NeighbourProbes(const NeighbourProbes&) = delete;
  NeighbourProbes& operator=(const NeighbourProbes&) = delete;

  // Whether `path` names an entry of any kind, links followed; a query that fails for any
  // reason answers false.
  bool exists(const std::string& path);

  // Whether directory `dir` holds an entry named `name` ("." and ".." are never held); a
  // directory that cannot be listed holds nothing. The directory is listed once per memo,
  // however many files ask about it.
  bool directory_has(const std::string& dir, std::string_view name);

 private:
  struct Tables;
  std::unique_ptr<Tables> tables_;
};

// The same questions without a memo, for callers outside a run: a null `probes` looks
// every time.
bool probe_exists(NeighbourProbes* probes, const std::string& path);

}  // namespace qov
