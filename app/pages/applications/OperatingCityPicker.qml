pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Pages.Applications

// The operating city sheet: a search field, then provinces beside the open province's cities,
// or the matching cities while searching. A tapped city closes the sheet with its id.
Item {
    id: root
    objectName: "operatingCityPicker"
    // Set by the sheet that holds this view.
    property var sheet: null
    property var options: ({})
    implicitWidth: 640
    implicitHeight: 560

    OperatingCityPickerState {
        id: picker
        editor: root.options.editor
    }

    component CityRows: ListView {
        id: rows
        property bool provinces: false
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        delegate: Component {
            Rectangle {
                id: row
                required property var modelData
                width: rows.width
                height: 40
                objectName: (rows.provinces ? "province-" : "city-") + row.modelData.value
                color: row.modelData.selected ? Qt.alpha(QelTheme.scheme.primary, 0.1) : "transparent"
                Text {
                    x: 16
                    width: parent.width - 32
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    font.weight: row.modelData.selected ? Font.DemiBold : Font.Normal
                    color: row.modelData.selected ? QelTheme.scheme.primary : QelTheme.tokens.ink
                }
                TapHandler {
                    onTapped: {
                        if (rows.provinces)
                            picker.openProvince(row.modelData.value)
                        else if (root.sheet)
                            root.sheet.finish(row.modelData.value)
                    }
                }
            }
        }
    }

    QelSearchField {
        id: search
        objectName: "operatingCitySearch"
        x: 16
        y: 12
        width: parent.width - 32
        hint: L10n.pick("搜索省份或城市", "Search province or city")
        debounce: 0
        onChanged: value => picker.query = value
    }
    Rectangle {
        id: divider
        y: search.y + search.height + 12
        width: parent.width
        height: 1
        color: QelTheme.comp.divider
    }
    Row {
        visible: !picker.searching
        anchors.top: divider.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        Column {
            width: parent.width * 0.4
            height: parent.height
            Text {
                x: 16
                height: 32
                verticalAlignment: Text.AlignVCenter
                text: L10n.pick("省份", "Province")
                color: QelTheme.tokens.inkSecondary
            }
            CityRows {
                width: parent.width
                height: parent.height - 32
                provinces: true
                model: picker.provinces
            }
        }
        Rectangle { width: 1; height: parent.height; color: QelTheme.comp.divider }
        Column {
            width: parent.width * 0.6 - 1
            height: parent.height
            Text {
                x: 16
                height: 32
                verticalAlignment: Text.AlignVCenter
                text: L10n.pick("城市", "City")
                color: QelTheme.tokens.inkSecondary
            }
            CityRows {
                width: parent.width
                height: parent.height - 32
                model: picker.cityRows
            }
        }
    }
    CityRows {
        visible: picker.searching
        anchors.top: divider.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        model: picker.cityRows
    }
    Text {
        visible: picker.searching && picker.cityRows.length === 0
        anchors.centerIn: parent
        text: L10n.pick("没有匹配的城市", "No matching city")
        color: QelTheme.tokens.inkSecondary
    }
}
