#!/usr/bin/python3
"""Writes the hand-made seed corpora of the fuzz targets (tests/fuzz/<target>/seed_*).

Each seed is a small, well-formed (or deliberately near-miss) input that leads a target
deep into its parser; libFuzzer grows the rest. Files under other names are kept as they
are: inputs that once found a fault, and the JPEG seeds (written once with Qt's JPEG
writer, which this script does not have). The keys are the fixed test
keys of the targets: nothing here is secret.

  /usr/bin/python3 tests/fuzz/support/make_seeds.py
"""
import base64
import gzip
import json
import pathlib
import struct
import zlib

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
from nacl import bindings as nacl

ROOT = pathlib.Path(__file__).resolve().parents[1]
FIXTURES = ROOT.parent / "fixtures"


def seeds(target, items):
    folder = ROOT / target
    folder.mkdir(exist_ok=True)
    for old in folder.glob("seed_*"):
        old.unlink()
    for name, data in items.items():
        if isinstance(data, str):
            data = data.encode("utf-8")
        (folder / ("seed_" + name)).write_bytes(data)


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


# ---------------------------------------------------------------- core

ENVELOPES = {
    "success": compact({"code": 1, "data": {"user_id": 7, "name": "小林"}}),
    "success_text_code": compact({"code": "1", "data": []}),
    "data_list": compact({"code": 1, "data": [1]}),
    "rejected": compact({"code": 0, "error_code": "AUTH_TOKEN_INVALID", "message": "登录已过期",
                         "data": {"reason_code": "SIGN_MISMATCH"}}),
    "clock": compact({"code": 40100, "error_code": "API_SIGNATURE_INVALID",
                      "data": {"reason_code": "TS_OUT_OF_WINDOW"}}),
    "no_code": compact({"error_code": 5, "message": ["x"]}),
    "html": "<html><body>502 Bad Gateway</body></html>",
}

JSON_TEXTS = dict(ENVELOPES)
JSON_TEXTS.update({
    "numbers": "[0,-0,1.0,3.5,1e3,-9223372036854775808,18446744073709551615,12345678901234567890123]",
    "strings": r'["\u00e9\ud83d\ude00","\"\\\/\b\f\n\r\t","0x1f"," 12 ","007",""]',
    "nested": "[" * 40 + "{}" + "]" * 40,
    "maps": '[{"a":1},5,null,{"b":[true,false]},"x"]',
    "bad": '{"a":1,}',
})


def client_keys():
    client_key = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8"
    ikm = base64.urlsafe_b64decode(client_key + "=")
    return HKDF(hashes.SHA256(), 32, b"", b"qel-api-enc-v3").derive(ikm)


def blob(key, text):
    iv = bytes(range(12))
    sealed = AESGCM(key).encrypt(iv, text.encode("utf-8"), None)
    return base64.urlsafe_b64encode(iv + sealed).rstrip(b"=")


def core():
    seeds("core_json", JSON_TEXTS)
    key = client_keys()
    envelope = {"answer_" + k: b"\x00" + v.encode() for k, v in ENVELOPES.items()}
    envelope["blob_payload"] = b"\x01" + blob(key, compact({"user_id": 7, "p": "user@qel_chat_user_read"}))
    envelope["blob_envelope"] = b"\x01" + blob(key, ENVELOPES["success"])
    envelope["blob_padded"] = b"\x01" + blob(key, "x") + b"=="
    envelope["blob_short"] = b"\x01AAAA"
    envelope["seal_text"] = b"\x02" + ENVELOPES["rejected"].encode()
    envelope["seal_empty"] = b"\x02"
    seeds("core_api_envelope", envelope)

    seeds("core_http_date", {
        "imf": "Sun, 06 Nov 1994 08:49:37 GMT",
        "rfc850": "Sunday, 06-Nov-94 08:49:37 GMT",
        "asctime": "Sun Nov  6 08:49:37 1994",
        "leap_day": "Mon, 29 Feb 2016 23:59:59 GMT",
        "epoch": "Thu, 01 Jan 1970 00:00:00 GMT",
        "year_one": "Mon, 01 Jan 0001 00:00:00 GMT",
        "far": "Fri, 31 Dec 9999 23:59:59 GMT",
        "no_day": "Wed, 30 Feb 2022 10:00:00 GMT",
        "local_zone": "Sun, 06 Nov 1994 08:49:37 +0800",
        "spaced": "  Sun,  06 Nov 1994 08:49:37 GMT  ",
    })

    uuid = "1b4e28ba-2fa1-41d2-883f-0016d3cca427"
    proof = "0123456789abcdef" * 4
    key43 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8"
    seeds("core_api_patterns", {
        "uuid": b"\x00" + uuid.encode(),
        "uuid_upper": b"\x00" + uuid.upper().encode(),
        "uuid_version_9": b"\x00" + (uuid[:14] + "9" + uuid[15:]).encode(),
        "client_key": b"\x00" + key43.encode(),
        "client_key_plus": b"\x00" + (key43[:-1] + "+").encode(),
        "device_proof": b"\x00" + proof.encode(),
        "device_proof_upper": b"\x00" + proof.upper().encode(),
        "stored": b"\x01" + compact({"uuid": uuid, "client_key": key43, "expires_at": 1900000000}).encode(),
        "stored_text_expiry": b"\x01" + compact({"uuid": uuid, "client_key": 5, "expires_at": "1"}).encode(),
        "stored_not_object": b"\x01[]",
    })

    minisign = FIXTURES / "minisign"
    items = {}
    for name in ("prehashed", "legacy", "blank_lines", "no_version", "tampered_comment", "bad_algorithm"):
        text = (minisign / (name + ".minisig.b64")).read_bytes().strip()
        items["signature_" + name] = b"\x00" + base64.b64decode(text)
        items["signature_text_" + name] = b"\x02" + text
    key = (minisign / "key.pub.b64").read_bytes().strip()
    items["key"] = b"\x01" + base64.b64decode(key)
    items["key_other"] = b"\x01" + base64.b64decode((minisign / "other_key.pub.b64").read_bytes().strip())
    items["key_text"] = b"\x03" + key
    items["key_text_not_base64"] = b"\x03untrusted comment: minisign public key\n"
    seeds("core_minisign", items)


# ---------------------------------------------------------------- data

MESSAGE = {
    "message_id": 901, "room_id": 12, "client_message_id": "a" * 32, "user_id": 7,
    "sender_name": "小林", "message_kind": "image", "message": "看看这个", "encrypted": True,
    "timestamp": 1765800000, "recalled_at": None, "mentions": ["5", "x", 7, 0],
    "reply_to": {"message_id": 900, "user_id": 8, "sender_name": "阿青", "message_kind": "voice",
                 "text": "", "duration": "12", "recalled": False, "excerpt": True},
    "attachment": {"forward_source_message_id": 77, "name": "a.jpg", "size": "2048",
                   "mime": "image/jpeg", "encryption": {"alg": "xchacha20"}, "width": 640,
                   "height": "480", "duration": None},
    "attachment_expires_at": "1765900000",
    "card": {"type": "link", "url": "https://example.com/a", "title": "例子", "icon": ""},
}

ROOM = {"id": 12, "kind": "group", "title": "邻里群", "peer_id": "abc", "avatar": "https://a/b.png",
        "pinned_at": 1765800000, "muted": True, "member_count": "30", "faces": [1, "2", "x"],
        "role": "owner", "saved": 1, "pending_invites": 2, "read_message_id": 900,
        "peer_read_message_id": None, "members_at": 5, "interaction_epoch": 3, "blocked_by_me": False,
        "business": {"shop_id": 4}}

CONTACT = {"id": 3, "peer_id": 8, "name": "阿青", "remark": 5, "avatar": "", "incoming": True,
           "room_id": 40, "source": "search", "accepted_at": None, "status": 1, "request_version": "-1",
           "channel": "qr", "verification_message": "你好", "requested_at": 1765800000,
           "expired": "true", "blocked_by_me": True}

GROUP = {"id": 12, "title": "邻里群", "announcement": "周六搬家", "role": "", "nickname": "楼主",
         "saved": True, "invite_approval": True, "mute_all": False, "members_at": 9,
         "interaction_epoch": 1, "blocked_by_me": False, "pending_invites": 0,
         "members": [{"id": 1, "name": "甲", "role": "admin", "silenced": True}, 5, None, {"id": 2}]}

CALL = {"id": 7, "room_id": 12, "caller_id": 1, "callee_id": "abc", "mode": "video", "reason": "hangup",
        "created_at": 1765800000, "accepted_at": 1765800005, "ended_at": 1765800065, "group": True}

ENTRY_ROW = {
    "entryKey": "message:901", "roomId": 12, "messageId": 901, "clientMessageId": "a" * 32, "userId": 7,
    "senderName": "小林", "kind": "text", "body": "你好", "encrypted": False, "timestamp": 1765800000,
    "rank": 0, "sortId": 901, "recalledAt": None, "reply": compact(MESSAGE["reply_to"]), "mentions": "5,0",
    "attachment": None, "attachmentExpiresAt": None, "card": compact(MESSAGE["card"]), "call": None,
    "played": None, "localPath": None, "delivery": None, "error": None, "unread": True,
}

CONVERSATION_ROW = {"roomId": 12, "unread": 2, "manualUnread": False, "mentioned": True,
                    "latestKey": "message:901", "hidden": False, "clearedAt": 0, "draft": "草稿"}


def png(width, height, alpha=False, text=None):
    channels = 4 if alpha else 3
    rows = b"".join(b"\x00" + bytes((x * 31 + y * 17 + c * 50) % 256 for x in range(width) for c in range(channels))
                    for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0))
    if text:
        out += chunk(b"tEXt", b"Comment\x00" + text)
    out += chunk(b"IDAT", zlib.compress(rows))
    out += chunk(b"IEND", b"")
    return out


def png_header_only(width, height):
    """A PNG that declares a size but carries no pixels."""
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + b"IHDR" + ihdr +
            struct.pack(">I", zlib.crc32(b"IHDR" + ihdr)))


def bmp(width, height):
    row = bytes((x * 40) % 256 for x in range(width * 3))
    row += b"\x00" * ((4 - len(row) % 4) % 4)
    pixels = row * height
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def gif(frames):
    """A 2 x 2 GIF with the given number of frames."""
    out = b"GIF89a" + struct.pack("<HH", 2, 2) + b"\x80\x00\x00" + b"\x00\x00\x00\xff\xff\xff"
    if frames > 1:
        out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for _ in range(frames):
        out += b"\x21\xf9\x04\x00\x0a\x00\x00\x00"
        out += b"\x2c" + struct.pack("<HHHH", 0, 0, 2, 2) + b"\x00"
        out += b"\x02\x02\x44\x01\x00"
    return out + b"\x3b"


def ico(inner, width, height):
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(inner), 22)
    return struct.pack("<HHH", 0, 1, 1) + entry + inner


def sealed_transfer(plain, final=True):
    key = bytes((i * 7 + 1) % 256 for i in range(32))
    state = nacl.crypto_secretstream_xchacha20poly1305_state()
    header = nacl.crypto_secretstream_xchacha20poly1305_init_push(state, key)
    tag = (nacl.crypto_secretstream_xchacha20poly1305_TAG_FINAL if final
           else nacl.crypto_secretstream_xchacha20poly1305_TAG_MESSAGE)
    return b"QXCHAT01" + b"\x00" * 16 + header + nacl.crypto_secretstream_xchacha20poly1305_push(state, plain, None, tag)


def records(*lines):
    return "".join(compact(line) + "\n" for line in lines)


def data():
    seeds("data_chat_models", {
        "message": b"\x00" + compact(MESSAGE).encode(),
        "message_bare": b"\x00{}",
        "message_text_encryption": b"\x00" + compact({"attachment": {"encryption": "x"}}).encode(),
        "room": b"\x00" + compact(ROOM).encode(),
        "contact": b"\x00" + compact(CONTACT).encode(),
        "group": b"\x00" + compact(GROUP).encode(),
        "call": b"\x00" + compact(CALL).encode(),
        "link_card": b"\x00" + compact(MESSAGE["card"]).encode(),
        "column_reply": b"\x01" + compact(MESSAGE["reply_to"]).encode(),
        "column_attachment": b"\x04" + compact(MESSAGE["attachment"]).encode(),
        "column_card_not_json": b"\x07{\"type\":",
        "column_call": b"\x0a" + compact(CALL).encode(),
        "column_mentions": b"\x0d5,0,x,,9223372036854775808",
        "row_entry": b"\x02" + compact(ENTRY_ROW).encode(),
        "row_entry_mistyped": b"\x02" + compact(dict(ENTRY_ROW, roomId="12")).encode(),
        "row_conversation": b"\x02" + compact(CONVERSATION_ROW).encode(),
        "row_value": b"\x02" + compact({"name": "emoji.recent", "value": "[\"😀\"]"}).encode(),
    })

    cards = FIXTURES / "link_cards"
    page = {"page_" + p.stem: b"\x00" + p.read_bytes() for p in sorted(cards.glob("*.html"))}
    page["page_given_title"] = b"\x02" + (cards / "full.html").read_bytes()
    page["page_meta_names"] = ("\x00<html><head><meta name=description content=' 描述\n\t文字 '>"
                               "<meta property=og:title content=''><title>  标题  </title>"
                               "<link rel='apple-touch-icon' href='/a.png'>"
                               "<link rel='SHORTCUT  icon' href='//cdn.example.cn/i.ico'></head></html>").encode()
    page["page_broken"] = b"\x00<html><head><title>unclosed<meta content=x"
    page["link"] = b"\x01https://news.example.cn/a/b.html?x=1#top"
    page["link_user"] = b"\x01http://user:pw@example.com/"
    page["link_ftp"] = b"\x01ftp://example.com/"
    page["link_ip"] = b"\x01http://192.168.1.1:8080/"
    page["link_unicode"] = "\x01https://例子.中国/路径?q=值".encode()
    seeds("data_link_card_page", page)

    icons = {
        "png_16": png(16, 16, alpha=True),
        "png_64": png(64, 64),
        "png_1000_declared": png_header_only(1000, 1000),
        "bmp_8": bmp(8, 8),
        "gif_2": gif(1),
        "ico_png": ico(png(16, 16, alpha=True), 16, 16),
        "ico_bmp": ico(bmp(4, 4)[14:], 4, 4),
        "not_image": b"<html>no icon here</html>",
    }
    seeds("data_link_card_icon", icons)

    pictures = {
        "png_alpha": b"\x04" + png(12, 8, alpha=True, text=b"secret"),
        "png_alpha_strip": b"\x05" + png(12, 8, alpha=True, text=b"secret"),
        "png_limit": b"\x06" + png(40, 40),
        "png_header_49mp": b"\x01" + png_header_only(7000, 7000),
        "png_header_49mp_kept": b"\x00" + png_header_only(7000, 7000),
        "gif_animated": b"\x08" + gif(3),
        "gif_animated_strip": b"\x09" + gif(3),
        "bmp": b"\x0c" + bmp(8, 8),
        "no_base_name": b"\x10" + png(4, 4),
        "not_image": b"\x00not a picture",
        "not_image_strip": b"\x01not a picture",
    }
    seeds("data_image_prepare", pictures)

    regions = (FIXTURES / "regions" / "small.json").read_bytes()
    seeds("data_regions", {
        "small": regions,
        "no_districts": compact({"provinces": [{"code": "1", "title": "甲"}],
                                 "cities": [{"code": "2", "title": "甲", "province_code": "1"}],
                                 "districts": []}),
        "number_codes": compact({"provinces": [{"code": 1}], "cities": [{"code": "2", "province_code": 1}],
                                 "districts": [{"code": 3, "city_code": "2"}]}),
        "element_not_object": compact({"provinces": [1], "cities": [], "districts": []}),
        "list_missing": compact({"provinces": [], "cities": []}),
        "not_object": "[]",
    })

    minimal = records({"type": "header", "scope": "host_1", "version": 1}, {"type": "end"})
    full = records(
        {"type": "header", "scope": "host_1", "version": 1},
        {"type": "entry", "row": dict(ENTRY_ROW, localPath="ab" * 32 + ".jpg")},
        {"type": "entry", "row": dict(ENTRY_ROW, entryKey="message:902", messageId=902, sortId=902,
                                      recalledAt=1765800100, unread=None)},
        {"type": "conversation", "row": CONVERSATION_ROW},
        {"type": "value", "name": "e2ee.trust.8", "value": "{}"},
        {"type": "value", "name": "voice.rate", "value": "1.5"},
        {"type": "file", "name": "ab" * 32 + ".jpg"},
        {"type": "chunk", "data": base64.b64encode(b"\xff\xd8picture bytes").decode()},
        {"type": "chunk", "data": ""},
        {"type": "end_file"},
        {"type": "end"},
    )
    seeds("data_transfer_records", {
        "minimal": minimal,
        "full": full,
        "other_scope": minimal.replace("host_1", "host_2"),
        "truncated": minimal.rstrip("\n"),
        "crlf": minimal.replace("\n", "\r\n"),
        "open_file": records({"type": "header", "scope": "host_1", "version": 1},
                             {"type": "file", "name": "cd" * 32},
                             {"type": "conversation", "row": CONVERSATION_ROW}, {"type": "end"}),
        "bad_chunk": records({"type": "header", "scope": "host_1", "version": 1},
                             {"type": "file", "name": "cd" * 32}, {"type": "chunk", "data": "@@@"},
                             {"type": "end_file"}, {"type": "end"}),
        "trailing": minimal + records({"type": "value", "name": "voice.rate", "value": "1"}),
        "entry_not_object": records({"type": "header", "scope": "host_1", "version": 1},
                                    {"type": "entry", "row": 5}, {"type": "end"}),
        "type_number": records({"type": "header", "scope": "host_1", "version": 1},
                               {"type": 5}, {"type": "end"}),
    })

    plain = minimal.encode()
    seeds("data_transfer_file", {
        "file": b"\x00" + sealed_transfer(gzip.compress(plain)),
        "file_no_final": b"\x00" + sealed_transfer(gzip.compress(plain), final=False),
        "file_other_key": b"\x00" + (FIXTURES / "transfer" / "python_sealed.qxchat").read_bytes(),
        "file_short": b"\x00QXCHAT01",
        "file_magic": b"\x00QXCHAT02" + b"\x00" * 40,
        "plain_gzip": b"\x01" + gzip.compress(plain),
        "plain_gzip_two_members": b"\x01" + gzip.compress(plain) + gzip.compress(plain),
        "plain_gzip_message_tag": b"\x05" + gzip.compress(plain),
        "plain_gzip_empty_final": b"\x11" + gzip.compress(plain),
        "plain_gzip_trailing": b"\x21" + gzip.compress(plain),
        "plain_deflate": b"\x01" + zlib.compress(plain),
        "records": b"\x02" + plain,
        "records_empty": b"\x02",
    })


core()
data()
