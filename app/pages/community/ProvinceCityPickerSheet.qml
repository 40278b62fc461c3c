pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Community

// The province and city sheet: provinces on the left, the chosen province's cities on the
// right; Done closes the sheet with the ticked city's id, Cancel with nothing.
Item {
    id: root
    objectName: "provinceCityPicker"
    // Set by the sheet that holds this view.
    property var sheet: null
    implicitWidth: 640
    implicitHeight: Math.round((Window.window ? Window.window.height : 720) * 0.68)

    ProvinceCityPickerState { id: picker }

    Item {
        id: head
        width: parent.width
        height: 52
        Button {
            objectName: "pickerCancel"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            flat: true
            text: L10n.pick("取消", "Cancel")
            onClicked: if (root.sheet) root.sheet.finish(undefined)
        }
        Text {
            anchors.centerIn: parent
            text: L10n.pick("选择省市", "Province and city")
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.titleMedium.size
            font.weight: Font.DemiBold
            color: QelTheme.tokens.ink
        }
        Button {
            objectName: "pickerDone"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            flat: true
            enabled: picker.canConfirm
            text: L10n.pick("确定", "Done")
            onClicked: if (root.sheet) root.sheet.finish(picker.selectedId)
        }
    }
    Rectangle { id: topRule; anchors.top: head.bottom; width: parent.width; height: 1; color: QelTheme.tokens.hairline }
    Row {
        anchors.top: topRule.bottom
        anchors.bottom: bottomRule.top
        width: parent.width
        ListView {
            id: provinces
            objectName: "pickerProvinces"
            width: parent.width * 2 / 5
            height: parent.height
            clip: true
            model: picker.provinces
            Rectangle { anchors.fill: parent; z: -1; color: QelTheme.scheme.surfaceContainerLow }
            delegate: ItemDelegate {
                id: province
                required property string code
                required property string title
                required property bool chosen
                objectName: "pickerProvince-" + province.code
                width: provinces.width
                highlighted: province.chosen
                contentItem: Text {
                    text: province.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: QelTheme.text.bodyLarge.size
                    font.weight: province.chosen ? Font.DemiBold : Font.Normal
                    color: province.chosen ? QelTheme.scheme.primary : QelTheme.tokens.ink
                }
                onClicked: picker.chooseProvince(province.code)
            }
        }
        ListView {
            id: cities
            objectName: "pickerCities"
            width: parent.width * 3 / 5
            height: parent.height
            clip: true
            model: picker.cities
            // Another province's cities start from the top.
            readonly property string shownProvince: picker.province
            onShownProvinceChanged: cities.positionViewAtBeginning()
            delegate: ItemDelegate {
                id: city
                required property double cityId
                required property string title
                required property bool current
                required property bool ticked
                required property bool selectable
                objectName: "pickerCity-" + city.cityId
                width: cities.width
                enabled: city.selectable
                highlighted: city.ticked
                contentItem: Row {
                    spacing: 8
                    Text {
                        text: city.title
                        textFormat: Text.PlainText
                        font.pixelSize: QelTheme.text.bodyLarge.size
                        color: city.enabled ? QelTheme.tokens.ink : Design.tones.inkTertiary
                    }
                    Text {
                        visible: city.current
                        text: L10n.pick("当前", "Current")
                        textFormat: Text.PlainText
                        font.pixelSize: QelTheme.text.bodySmall.size
                        color: Design.tones.inkSecondary
                    }
                    QelIcon {
                        visible: city.ticked
                        glyph: QelIcon.Check
                        size: 18
                        color: QelTheme.scheme.primary
                    }
                }
                onClicked: picker.tick(city.cityId)
            }
        }
    }
    Rectangle { id: bottomRule; anchors.bottom: summary.top; width: parent.width; height: 1; color: QelTheme.tokens.hairline }
    Text {
        id: summary
        objectName: "pickerSummary"
        anchors.bottom: parent.bottom
        width: parent.width
        padding: 16
        text: picker.summary
        textFormat: Text.PlainText
        maximumLineCount: 2
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        font.pixelSize: QelTheme.text.bodyMedium.size
        color: Design.tones.inkSecondary
    }
}
