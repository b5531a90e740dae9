#!/usr/bin/python3
"""Writes a KDBX 4 database with pykeepass, for the import tests.

make_kdbx.py OUT LISTING KDF CIPHER PASSWORD [KEYFILE]
  KDF: argon2d, argon2id or aeskdf; CIPHER: aes256 or chacha20; PASSWORD as text ("-" for none).
  LISTING: one entry per line, tab-separated hex-encoded UTF-8 fields: the group path (components
  separated by "/"), then name=value pairs (Title, UserName, Password, URL, Notes, otp, or any
  custom attribute name). Names beginning with "*" are stored protected.
"""
import os
import sys

from pykeepass import PyKeePass
from pykeepass.pykeepass import BLANK_DATABASE_LOCATION, BLANK_DATABASE_PASSWORD
from construct import Container

out, listing, kdf, cipher, password = sys.argv[1:6]
keyfile = sys.argv[6] if len(sys.argv) > 6 else None
# pykeepass starts from its own blank database, whose KDF takes seconds: open it with its known
# derived key, falling back to deriving it.
BLANK_KEY = bytes.fromhex("0962cbeeed2e51b1417f31f21ef90cca3b205fe9bd987232ae23136a83be0cf7")
try:
    kp = PyKeePass(BLANK_DATABASE_LOCATION, BLANK_DATABASE_PASSWORD, transformed_key=BLANK_KEY)
except Exception:
    kp = PyKeePass(BLANK_DATABASE_LOCATION, BLANK_DATABASE_PASSWORD)
kp.filename = out
kp.password = None if password == "-" else password
kp.keyfile = keyfile

header = kp.kdbx.header.value.dynamic_header
params = header.kdf_parameters.data.dict
uuids = {
    "argon2d": b"\xefcm\xdf\x8c)DK\x91\xf7\xa9\xa4\x03\xe3\n\x0c",
    "argon2id": b"\x9e)\x8b\x19V\xdbGs\xb2=\xfc>\xc6\xf0\xa1\xe6",
    "aeskdf": b"\xc9\xd9\xf3\x9ab\x8aD`\xbft\r\x08\xc1\x8aO\xea",
}
params["$UUID"].value = uuids[kdf]
if kdf == "aeskdf":
    # R (rounds) and S (seed) replace the Argon2 parameters.
    salt = params["S"].value
    for key in ("M", "P", "I", "V", "S"):
        del params[key]
    params["R"] = Container(type=5, key="R", value=1000, next_byte=66)
    params["S"] = Container(type=66, key="S", value=salt, next_byte=0)
    params["$UUID"].next_byte = 5
else:
    params["M"].value = 64 * 1024
    params["I"].value = 2
    params["P"].value = 1
header.cipher_id.data = cipher
if cipher == "chacha20":
    header.encryption_iv.data = os.urandom(12)

# Build the header from the changed values, not from the bytes it was read from.
del kp.kdbx.header["data"]

for line in open(listing, encoding="utf-8"):
    line = line.rstrip("\n")
    if not line:
        continue
    fields = [bytes.fromhex(f).decode("utf-8") for f in line.split("\t")]
    group = kp.root_group
    for part in [p for p in fields[0].split("/") if p]:
        found = [g for g in group.subgroups if g.name == part]
        group = found[0] if found else kp.add_group(group, part)
    values = {}
    for pair in fields[1:]:
        name, _, value = pair.partition("=")
        values[name] = value
    plain = {k.lstrip("*"): v for k, v in values.items()}
    entry = kp.add_entry(group, plain.get("Title", ""), plain.get("UserName", ""),
                         plain.get("Password", ""), url=plain.get("URL") or None,
                         notes=plain.get("Notes") or None, force_creation=True)
    # Every field as given, empty ones included (pykeepass leaves an empty URL out otherwise).
    for name, value in values.items():
        bare = name.lstrip("*")
        entry._set_string_field(bare, value)
        if name.startswith("*"):
                entry._element.xpath("String[Key=$k]/Value", k=bare)[0].set("Protected", "True")
kp.save()
