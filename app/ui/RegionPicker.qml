pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui

// The region sheet's content: Cancel, the title and OK, then province, city and district
// side by side. OK closes the sheet with true once the three choices make a region.
Item {
    id: root
    objectName: "regionPicker"
    // Set by the sheet that holds this view.
    property var sheet: null
    property RegionPickerState state: sheet && sheet.options ? sheet.options.state : null
    property real windowHeight: Window.window ? Window.window.height : 720
    // Keeps clear of the bottom system inset only.
    property real bottomInset: 0
    implicitWidth: 760
    implicitHeight: Views.regionPickerHeight(windowHeight)

    function close(confirmed) {
        if (sheet)
            sheet.finish(confirmed)
    }

    Item {
        id: headerRow
        width: parent.width
        height: 52
        Button {
            objectName: "regionCancel"
            flat: true
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.pick("取消", "Cancel")
            onClicked: root.close(false)
        }
        Text {
            anchors.centerIn: parent
            text: L10n.pick("选择省市区", "Choose a region")
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.titleMedium.size
            font.weight: Font.DemiBold
            color: QelTheme.tokens.ink
        }
        Button {
            objectName: "regionConfirm"
            flat: true
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.pick("确定", "OK")
            enabled: root.state !== null && root.state.canConfirm
            onClicked: root.close(true)
        }
    }
    Rectangle {
        id: headerDivider
        anchors.top: headerRow.bottom
        width: parent.width
        height: 1
        color: QelTheme.comp.divider
    }
    Row {
        anchors.top: headerDivider.bottom
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.bottomInset
        width: parent.width
        readonly property real columnWidth: (width - 2) / 3
        RegionColumn {
            objectName: "regionProvinces"
            width: parent.columnWidth
            height: parent.height
            header: L10n.pick("省份", "Province")
            model: root.state ? root.state.provinces : null
            identity: "province"
            onChosen: code => root.state.choose(RegionPickerState.ProvinceColumn, code)
        }
        Rectangle { width: 1; height: parent.height; color: QelTheme.comp.divider }
        RegionColumn {
            objectName: "regionCities"
            width: parent.columnWidth
            height: parent.height
            header: L10n.pick("城市", "City")
            model: root.state ? root.state.cities : null
            identity: root.state ? root.state.cityListIdentity : ""
            onChosen: code => root.state.choose(RegionPickerState.CityColumn, code)
        }
        Rectangle { width: 1; height: parent.height; color: QelTheme.comp.divider }
        RegionColumn {
            objectName: "regionDistricts"
            width: parent.columnWidth
            height: parent.height
            header: L10n.pick("区县", "District")
            model: root.state ? root.state.districts : null
            identity: root.state ? root.state.districtListIdentity : ""
            onChosen: code => root.state.choose(RegionPickerState.DistrictColumn, code)
        }
    }
}
