"""Masters of a Modbus/TCP Security port: pymodbus's TLS client with the certificates that
scripts/make-test-certs.sh makes, and a certificate that has expired."""
import asyncio
import datetime
import os
import socket
import ssl
import subprocess

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from pymodbus.client import AsyncModbusTlsClient
from pymodbus.framer.socket_framer import ModbusSocketFramer

from regsim_process import SOURCE_DIR

ROLE_OID = x509.ObjectIdentifier("1.3.6.1.4.1.50316.802.1")


def make_certs(folder):
    """The script's CA, server and masters "operator" and "viewer" in folder, and an
    "expired" master of the role operator whose certificate ended yesterday."""
    subprocess.run([os.path.join(SOURCE_DIR, "scripts", "make-test-certs.sh"), str(folder)], check=True,
                   capture_output=True)
    ca_key = serialization.load_pem_private_key((folder / "ca.key").read_bytes(), None)
    ca = x509.load_pem_x509_certificate((folder / "ca.crt").read_bytes())
    key = ec.generate_private_key(ec.SECP256R1())
    now = datetime.datetime.now(datetime.timezone.utc)
    # The role's value is a DER UTF8String: tag 0x0C, then its length.
    role = b"\x0c\x08operator"
    cert = (x509.CertificateBuilder().subject_name(x509.Name([x509.NameAttribute(x509.NameOID.COMMON_NAME, "old")]))
            .issuer_name(ca.subject).public_key(key.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=30)).not_valid_after(now - datetime.timedelta(days=1))
            .add_extension(x509.UnrecognizedExtension(ROLE_OID, role), critical=False)
            .sign(ca_key, hashes.SHA256()))
    (folder / "expired.crt").write_bytes(cert.public_bytes(serialization.Encoding.PEM))
    (folder / "expired.key").write_bytes(key.private_bytes(
        serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8, serialization.NoEncryption()))
    os.chmod(folder / "expired.key", 0o600)
    return folder


def tls_options(certs, port):
    return ["--tls-port", str(port), "--tls-cert", str(certs / "server.crt"), "--tls-key", str(certs / "server.key"),
            "--tls-ca", str(certs / "ca.crt")]


def context(certs, master=None, version=None):
    """A client context trusting the CA, presenting master's certificate unless None."""
    ctx = ssl.create_default_context(ssl.Purpose.SERVER_AUTH, cafile=str(certs / "ca.crt"))
    if master:
        ctx.load_cert_chain(str(certs / f"{master}.crt"), str(certs / f"{master}.key"))
    if version:
        ctx.minimum_version = ctx.maximum_version = version
    return ctx


def run_master(port, ctx, steps):
    """Connects pymodbus's TLS client (MBAP frames inside TLS) and returns the result of
    each step, a coroutine function taking the client and the unit."""
    async def run():
        # The address, not "localhost": that may name ::1 first, and the log lines name 127.0.0.1.
        client = AsyncModbusTlsClient("127.0.0.1", port=port, sslctx=ctx, framer=ModbusSocketFramer, timeout=3,
                                      retries=0)
        await client.connect()
        assert client.connected, "the TLS handshake failed"
        try:
            return [await step(client) for step in steps]
        finally:
            await client.close()
    return asyncio.run(run())


def handshake_error(port, ctx):
    """The error a plain TLS handshake ends with, or None when it succeeds and the server
    keeps the connection (TLS 1.3 sends the refusal of a client certificate after the
    client's side is done, so the first read shows it)."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=5) as raw:
            with ctx.wrap_socket(raw, server_hostname="localhost") as s:
                s.sendall(bytes.fromhex("0001 0000 0006 01 03 0000 0001"))
                return None if s.recv(64) else "closed"
    except (ssl.SSLError, ConnectionError) as error:
        return str(error)
