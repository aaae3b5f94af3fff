#!/usr/bin/env python3
"""r.txt from the R on the PATH (`Rscript`): the exported functions of the base, stats,
utils and graphics packages that have syntactic names (no operators), ranked by how often the R code of the packages installed with
R calls them (every function body of every installed package's namespace, walked for the
names it calls): a rough measure of how common each call is in R code."""

import subprocess

from listfile import write_list

R = r"""
candidates <- unique(unlist(lapply(c("base", "stats", "utils", "graphics"), function(p) {
  ns <- asNamespace(p)
  exported <- if (p == "base") ls(baseenv(), all.names = FALSE) else getNamespaceExports(p)
  # Functions with syntactic names: operators and syntax (`<-`, `if`, `[[`) are functions in
  # R too, but no call names them.
  Filter(function(n) is.function(get(n, envir = ns)) && make.names(n) == n, exported)
})))
calls <- new.env()
count_calls <- function(e) {
  if (is.call(e)) {
    f <- e[[1]]
    if (is.name(f)) {
      n <- as.character(f)
      calls[[n]] <- (if (is.null(calls[[n]])) 0 else calls[[n]]) + 1
    }
    for (a in as.list(e)) if (!missing(a)) count_calls(a)
  }
}
for (p in rownames(installed.packages(lib.loc = .Library))) {
  ns <- tryCatch(asNamespace(p), error = function(e) NULL)
  if (is.null(ns)) next
  for (n in ls(ns, all.names = TRUE)) {
    f <- get(n, envir = ns)
    if (is.function(f) && !is.primitive(f)) count_calls(body(f))
  }
}
score <- vapply(candidates, function(n) if (is.null(calls[[n]])) 0 else calls[[n]], numeric(1))
ranked <- candidates[order(-score, candidates)]
writeLines(ranked)
"""


def main():
    out = subprocess.run(["Rscript", "-e", R], check=True, capture_output=True, text=True).stdout
    write_list("r", out.split("\n"), required=(
        "abline", "as.character", "do.call", "t.test", "write.csv"))


if __name__ == "__main__":
    main()
