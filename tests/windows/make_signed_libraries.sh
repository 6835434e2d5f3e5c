#!/usr/bin/env bash
# make_signed_libraries.sh LIBRARY OUT_DIR: the library signature suite's files, made on the build
# machine with openssl and osslsigncode:
#   root.der          the root of the good chain, for the suite to add to the trusted roots
#   wrong-leaf-root.der  the same for the wrong-leaf chain (each chain has a root of its own)
#   four-levels-root.der the same for the four-levels chain
#   good.dll          signed by Velmor Root CA -> Velmor Code Signing CA -> Velmor VR, LLC
#   wrong-leaf.dll    the same chain with the leaf named "Velmor VR LLC"
#   four-levels.dll   the good names with one more intermediate between the root and the CA
#   untrusted.dll     a chain of the same names under a root nobody trusts
#   tampered.dll      good.dll with one byte of its code changed after signing
#   unsigned.dll      the library as built
set -euo pipefail
library=${1:?usage: make_signed_libraries.sh LIBRARY OUT_DIR}
out=${2:?usage: make_signed_libraries.sh LIBRARY OUT_DIR}
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
rm -rf "$out"
mkdir -p "$out"
# RSA chains: Wine verifies no elliptic-curve certificate signatures.
export VLM_SIGNING_KEY=rsa

sign() {  # sign CHAIN_VARIANT OUTPUT
  local chain=$out/chains/$1
  [ -d "$chain" ] || "$scripts/make-signing-chain" "$chain" "$1" >/dev/null
  osslsigncode sign -certs "$chain/signer.pem" -ac "$chain/intermediates.pem" -key "$chain/signer.key" \
    -h sha256 -in "$library" -out "$2" >/dev/null
}

sign good "$out/good.dll"
sign wrong-leaf "$out/wrong-leaf.dll"
sign four-levels "$out/four-levels.dll"
# A second chain of the good names: its root is never added to the trusted ones.
"$scripts/make-signing-chain" "$out/chains/other" good >/dev/null
osslsigncode sign -certs "$out/chains/other/signer.pem" -ac "$out/chains/other/intermediates.pem" \
  -key "$out/chains/other/signer.key" -h sha256 -in "$library" -out "$out/untrusted.dll" >/dev/null
openssl x509 -in "$out/chains/good/root.pem" -outform DER -out "$out/root.der"
openssl x509 -in "$out/chains/wrong-leaf/root.pem" -outform DER -out "$out/wrong-leaf-root.der"
openssl x509 -in "$out/chains/four-levels/root.pem" -outform DER -out "$out/four-levels-root.der"
cp "$library" "$out/unsigned.dll"

# One byte of the first section's contents (past the headers, which end within the first 1 KiB),
# replaced by its complement.
cp "$out/good.dll" "$out/tampered.dll"
offset=2048
byte=$(od -An -tu1 -j"$offset" -N1 "$out/tampered.dll" | tr -d ' ')
printf "\\$(printf '%03o' $((255 - byte)))" | dd of="$out/tampered.dll" bs=1 seek="$offset" conv=notrunc status=none
