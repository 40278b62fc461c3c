#pragma once

// The contacts tab's decisions: row extents by text scale, the footer, request texts, where a
// request's buttons sit, the saved groups and their member counts.

#include "data/chat_models.h"
#include "state/room_directory.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace velmora::contacts {

// Fixed row extents: R = max(64, 2 × 18s + 20) for entry, contact and footer rows; H = max(28,
// 13s + 12) for section headers (s the text scale).
struct Extents {
    double row = 64;
    double header = 28;
    bool operator==(const Extents &) const = default;
};
Extents extentsFor(double textScale);

// "N 位好友" / "1 friend" / "N friends".
QString footerText(qsizetype friends, bool chinese);
// A section header: its letter, or "置顶联系人" / "Pinned contacts" for "↑".
QString headerText(const QString &letter, bool chinese);
// Under a friend's name: "昵称：" + name when a remark is shown, else nothing.
QString nicknameLine(const Contact &contact, bool chinese);
// The letter under a point `y` pixels down a bar of `height` with `count` letters: clamped to
// the first and last.
int letterIndexAt(double y, double height, int count);

// A request's state: "已添加", "已过期", "已处理", "请求添加你为好友" or "等待对方确认".
QString requestStatus(const Contact &request, bool chinese);
// State · how it was made · the introduction (if any) · local "yyyy-MM-dd HH:mm:ss" (if known).
QStringList requestSubtitleParts(const Contact &request, bool chinese);
QString requestSubtitle(const Contact &request, bool chinese);
// Accept and decline sit beside the tile from 520 pixels and a text scale of 1.25 on; otherwise
// they take a row of their own below it.
bool buttonsBeside(double width, double textScale);

// The saved group rooms by title, UTF-16 code units (so "Zoo" before "apple").
QList<Room> savedGroups(const QList<Room> &rooms);
// "N 人" / "1 member" / "N members".
QString memberCountText(qint64 count, bool chinese);

} // namespace velmora::contacts
