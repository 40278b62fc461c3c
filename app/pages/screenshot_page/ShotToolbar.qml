pragma ComponentBehavior: Bound
import QtQuick
import Velmora.L10n
import Velmora.Pages.Screenshot

// The tools, undo, save, cancel and done; under them, while a tool is chosen, its sizes and
// (but for the mosaic) its colours.
Column {
    id: bar
    required property ScreenshotPageState editor
    spacing: 4

    ShotPanel {
        anchors.right: parent.right
        ShotButton {
            objectName: "screenshotTool0"
            glyph: "□"
            tip: L10n.pick("矩形", "Rectangle")
            tint: bar.editor.tool === 0 ? "#FF07C160" : "#FF333333"
            onClicked: bar.editor.pickTool(0)
        }
        ShotButton {
            objectName: "screenshotTool1"
            glyph: "○"
            tip: L10n.pick("椭圆", "Ellipse")
            tint: bar.editor.tool === 1 ? "#FF07C160" : "#FF333333"
            onClicked: bar.editor.pickTool(1)
        }
        ShotButton {
            objectName: "screenshotTool2"
            glyph: "↗"
            tip: L10n.pick("箭头", "Arrow")
            tint: bar.editor.tool === 2 ? "#FF07C160" : "#FF333333"
            onClicked: bar.editor.pickTool(2)
        }
        ShotButton {
            objectName: "screenshotTool3"
            glyph: "✎"
            tip: L10n.pick("画笔", "Pen")
            tint: bar.editor.tool === 3 ? "#FF07C160" : "#FF333333"
            onClicked: bar.editor.pickTool(3)
        }
        ShotButton {
            objectName: "screenshotTool4"
            glyph: "▦"
            tip: L10n.pick("马赛克", "Mosaic")
            tint: bar.editor.tool === 4 ? "#FF07C160" : "#FF333333"
            onClicked: bar.editor.pickTool(4)
        }
        ShotButton {
            objectName: "screenshotTool5"
            glyph: "T"
            tip: L10n.pick("文字", "Text")
            tint: bar.editor.tool === 5 ? "#FF07C160" : "#FF333333"
            onClicked: bar.editor.pickTool(5)
        }
        ShotDivider {}
        ShotButton {
            objectName: "screenshotUndo"
            glyph: "↶"
            tip: L10n.pick("撤销", "Undo")
            enabled: bar.editor.canUndo
            onClicked: bar.editor.undo()
        }
        ShotButton {
            objectName: "screenshotSave"
            glyph: "⤓"
            tip: L10n.pick("保存", "Save")
            onClicked: bar.editor.finishShot(true)
        }
        ShotButton {
            objectName: "screenshotCancel"
            glyph: "✕"
            tint: "#FFF5222D"
            tip: L10n.pick("取消", "Cancel")
            onClicked: bar.editor.cancel()
        }
        ShotButton {
            objectName: "screenshotDone"
            glyph: "✓"
            tint: "#FF07C160"
            tip: L10n.pick("完成", "Done")
            onClicked: bar.editor.finishShot(false)
        }
    }

    ShotPanel {
        anchors.right: parent.right
        visible: bar.editor.tool >= 0
        ShotDot {
            objectName: "screenshotDot0"
            diameter: bar.editor.dotDiameter(0)
            current: bar.editor.sizeIndex === 0
            onPicked: bar.editor.sizeIndex = 0
        }
        ShotDot {
            objectName: "screenshotDot1"
            diameter: bar.editor.dotDiameter(1)
            current: bar.editor.sizeIndex === 1
            onPicked: bar.editor.sizeIndex = 1
        }
        ShotDot {
            objectName: "screenshotDot2"
            diameter: bar.editor.dotDiameter(2)
            current: bar.editor.sizeIndex === 2
            onPicked: bar.editor.sizeIndex = 2
        }
        ShotDivider {
            visible: bar.editor.tool !== 4
            width: 14
            height: 30
            lineHeight: 20
        }
        ShotSwatch {
            objectName: "screenshotColor0"
            visible: bar.editor.tool !== 4
            swatchColor: bar.editor.colors[0]
            current: Qt.colorEqual(bar.editor.color, swatchColor)
            onPicked: bar.editor.color = swatchColor
        }
        ShotSwatch {
            objectName: "screenshotColor1"
            visible: bar.editor.tool !== 4
            swatchColor: bar.editor.colors[1]
            current: Qt.colorEqual(bar.editor.color, swatchColor)
            onPicked: bar.editor.color = swatchColor
        }
        ShotSwatch {
            objectName: "screenshotColor2"
            visible: bar.editor.tool !== 4
            swatchColor: bar.editor.colors[2]
            current: Qt.colorEqual(bar.editor.color, swatchColor)
            onPicked: bar.editor.color = swatchColor
        }
        ShotSwatch {
            objectName: "screenshotColor3"
            visible: bar.editor.tool !== 4
            swatchColor: bar.editor.colors[3]
            current: Qt.colorEqual(bar.editor.color, swatchColor)
            onPicked: bar.editor.color = swatchColor
        }
        ShotSwatch {
            objectName: "screenshotColor4"
            visible: bar.editor.tool !== 4
            swatchColor: bar.editor.colors[4]
            current: Qt.colorEqual(bar.editor.color, swatchColor)
            onPicked: bar.editor.color = swatchColor
        }
        ShotSwatch {
            objectName: "screenshotColor5"
            visible: bar.editor.tool !== 4
            swatchColor: bar.editor.colors[5]
            current: Qt.colorEqual(bar.editor.color, swatchColor)
            onPicked: bar.editor.color = swatchColor
        }
    }
}
