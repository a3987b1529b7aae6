#!/usr/bin/python3
# The vCard fixtures read by an independent parser (python3-vobject) beside our own reading: for
# every contact the other parser reads with a family name, the card we store has that surname,
# an organisation that begins with its organisation's name (the units follow it) and one of its
# e-mail addresses (the preferred one is ours to choose), each as a card field holds it.
# Usage: vcard_independent.py PROGRAM FIXTURE_DIR. Exit 77 (skipped) without python3-vobject.
import codecs
import os
import subprocess
import sys
import tempfile

try:
    import vobject
except ImportError:
    print("python3-vobject is not installed: nothing to compare")
    sys.exit(77)

program, fixtures = sys.argv[1], sys.argv[2]

BOMS = [(codecs.BOM_UTF32_LE, "utf-32"), (codecs.BOM_UTF32_BE, "utf-32"),
        (codecs.BOM_UTF8, "utf-8-sig"), (codecs.BOM_UTF16_LE, "utf-16"),
        (codecs.BOM_UTF16_BE, "utf-16")]


def text_of(path):
    data = open(path, "rb").read()
    for bom, encoding in BOMS:
        if data.startswith(bom):
            return data.decode(encoding)
    return data.decode("utf-8")


def as_stored(value, capacity):
    """A text as a card field keeps it: Windows-1251 with "?" for the rest, cut to the field."""
    value = value.strip().encode("cp1251", "replace").decode("cp1251")
    return value[:capacity].strip()


def first(contact, name):
    items = contact.contents.get(name.lower(), [])
    return items[0].value if items else None


def read(text):
    return list(vobject.readComponents(text, ignoreUnreadable=True))


compared = 0
failures = []
for name in sorted(os.listdir(fixtures)):
    if not name.endswith(".vcf"):
        continue
    path = os.path.join(fixtures, name)
    try:
        theirs = read(text_of(path))
    except Exception as error:  # what the other parser cannot read is not compared
        print(f"{name}: not read by vobject ({type(error).__name__}), not compared")
        continue
    with tempfile.TemporaryDirectory() as work:
        cards, out = os.path.join(work, "c.kcf"), os.path.join(work, "out.vcf")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        subprocess.run([program, "--import-vcard", path, cards], env=env, check=True,
                       capture_output=True)
        subprocess.run([program, "--export-vcard", out, cards], env=env, check=True,
                       capture_output=True)
        ours = read(open(out, encoding="utf-8").read())
    by_surname = {}
    for card in ours:
        by_surname.setdefault(first(card, "n").family, card)
    for contact in theirs:
        n = first(contact, "n")
        family = n.family if n is not None else ""
        if isinstance(family, list):
            family = " ".join(family)
        if not family or not family.strip():
            continue
        surname = as_stored(family, 40)
        card = by_surname.get(surname)
        if card is None:
            failures.append(f"{name}: no card with the surname {surname!r}")
            continue
        compared += 1
        org = first(contact, "org")
        if org:
            want = as_stored(org[0] if isinstance(org, list) else org, 60)
            got = first(card, "org")
            got = (got[0] if isinstance(got, list) else got) if got else ""
            if want and not got.startswith(want):
                failures.append(f"{name}, {surname}: organisation {got!r}, vobject {want!r}")
        emails = [as_stored(e.value, 40) for e in contact.contents.get("email", [])
                  if e.value.strip()]
        if emails:
            got = first(card, "email") or ""
            if got not in emails:
                failures.append(f"{name}, {surname}: e-mail {got!r}, vobject {emails!r}")

for failure in failures:
    print(failure)
print(f"{compared} contacts compared with vobject, {len(failures)} differences")
sys.exit(1 if failures or compared == 0 else 0)
