#!/usr/bin/env python3
"""A reader of VeraCrypt volume headers written from VeraCrypt's published format, independent of
Klavo's code: PBKDF2-HMAC-SHA-512 (hashlib), AES-256 in XTS mode (python3-cryptography). It reads
an AES volume's header with the password (and PIM), checks the magic and both CRC-32s, prints
the fields and the first data sector in plain text. Usage: leggi.py VOLUME PASSWORD [PIM]"""
import hashlib
import struct
import sys
import zlib

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def xts_decifra(chiave, settore, dati):
    tweak = struct.pack("<QQ", settore, 0)
    d = Cipher(algorithms.AES(chiave), modes.XTS(tweak)).decryptor()
    return d.update(dati) + d.finalize()


def main():
    volume, password = sys.argv[1], sys.argv[2].encode("utf-8")
    pim = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    iterazioni = 15000 + pim * 1000 if pim else 500000
    with open(volume, "rb") as f:
        intestazione = f.read(512)
        sale = intestazione[:64]
        # AES alone: a 32-byte data key and a 32-byte tweak key.
        chiave = hashlib.pbkdf2_hmac("sha512", password, sale, iterazioni, 64)
        campi = xts_decifra(chiave, 0, intestazione[64:512])
        assert campi[0:4] == b"VERA", "non è un'intestazione VeraCrypt AES per questa password"
        versione, minima, crc_chiavi = struct.unpack(">HHI", campi[4:12])
        nascosto, dimensione, inizio, lunghezza, bit, settore = struct.unpack(">QQQQII", campi[28:68])
        assert crc_chiavi == zlib.crc32(campi[192:448]), "CRC delle chiavi"
        assert struct.unpack(">I", campi[188:192])[0] == zlib.crc32(campi[0:188]), "CRC dei campi"
        print(f"versione {versione}, minima {minima:#06x}, iterazioni {iterazioni}")
        print(f"volume {dimensione}, dati da {inizio} per {lunghezza}, settore {settore}, bit {bit}")
        chiavi = campi[192:448]
        f.seek(inizio)
        primo = f.read(settore)
        # The master keys: the data key, then the tweak key; units numbered from the volume's start.
        chiaro = xts_decifra(chiavi[0:64], inizio // settore, primo)
        sys.stdout.write(chiaro.decode("utf-8", "replace"))


main()
