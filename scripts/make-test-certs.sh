#!/usr/bin/env bash
# make-test-certs.sh DIR: makes what a Modbus/TCP Security test bench needs, into DIR:
#   ca.crt, ca.key                  a CA that signs everything below
#   server.crt, server.key          the emulator's or the dispatcher's certificate
#                                   (localhost, 127.0.0.1 and ::1)
#   operator.crt, operator.key      a master with the role "operator" (may write)
#   viewer.crt, viewer.key          a master with the role "viewer" (may only read)
# The role is the certificate's extension 1.3.6.1.4.1.50316.802.1, a UTF8String. Keys
# are EC P-256, readable by their owner alone; certificates are valid for 10 years.
# For test benches only: the CA key lies beside the certificates.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: make-test-certs.sh DIR" >&2
  exit 2
fi
dir="$1"
mkdir -p "$dir"
umask 077
days=3650
role_oid=1.3.6.1.4.1.50316.802.1

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$dir/$1.key" 2>/dev/null; }

# sign NAME SUBJECT EXTENSIONS: NAME.crt for NAME.key, signed by the CA.
sign() {
  local name="$1" subject="$2" extensions="$3"
  openssl req -new -key "$dir/$name.key" -subj "$subject" -out "$dir/$name.csr"
  openssl x509 -req -in "$dir/$name.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" -CAcreateserial \
    -days "$days" -sha256 -extfile <(printf '%s\n' "$extensions") -out "$dir/$name.crt" 2>/dev/null
  rm -f "$dir/$name.csr"
}

key ca
openssl req -x509 -new -key "$dir/ca.key" -subj "/CN=Test bench CA" -days "$days" -sha256 \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" -out "$dir/ca.crt"

key server
sign server "/CN=localhost" "basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1"

for role in operator viewer; do
  key "$role"
  sign "$role" "/CN=$role master" "basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=clientAuth
$role_oid=ASN1:UTF8String:$role"
done
rm -f "$dir/ca.srl"
chmod 644 "$dir"/*.crt
echo "make-test-certs.sh: CA, server and the masters operator and viewer in $dir"
