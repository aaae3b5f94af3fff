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

  // The names in directory `dir` ("." and ".." left out), in the order the system lists
  // them; empty when the directory cannot be listed. The list lives as long as the memo.
  const std::vector<std::string>& directory_names(const std::string& dir);

 private:
  struct Tables;
  std::unique_ptr<Tables> tables_;
};

// The same questions without a memo, for callers outside a run: a null `probes` looks
// every time.
bool probe_exists(NeighbourProbes* probes, const std::string& path);
std::vector<std::string> probe_directory_names(NeighbourProbes* probes, const std::string& dir);

}  // namespace qov
