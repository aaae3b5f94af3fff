"""Fetches one release's source archive from PyPI through pip's own session, checking the
sha256 the index publishes, and prints its path: pypi_sdist.py NAME VERSION DIR.
`pip download --no-binary :all:` would also build the package's metadata, which for some
packages (kivy among them) needs their whole build toolchain."""
import hashlib
import sys
from pathlib import Path

from pip._internal.network.session import PipSession

def main(name: str, version: str, dest: str) -> int:
    session = PipSession()
    session.verify = "/etc/ssl/certs/ca-certificates.crt"
    page = session.get(f"https://pypi.org/simple/{name}/",
                       headers={"Accept": "application/vnd.pypi.simple.v1+json"}, timeout=60)
    page.raise_for_status()
    wanted = f"{name}-{version}.tar.gz".lower()
    for f in page.json()["files"]:
        if f["filename"].lower() == wanted:
            data = session.get(f["url"], timeout=300).content
            digest = hashlib.sha256(data).hexdigest()
            if digest != f["hashes"]["sha256"]:
                print(f"sha256 mismatch for {f['filename']}", file=sys.stderr)
                return 1
            out = Path(dest) / f["filename"]
            out.write_bytes(data)
            print(out)
            return 0
    print(f"no {wanted} on the index", file=sys.stderr)
    return 1

if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
