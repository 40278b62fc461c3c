pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Pages.Wallet

// The entry of a top-up: the QR top-up page, whose "其他转账方式" opens the bank transfer
// form with the accounts for it; `orderId` resumes that order (from a top-up record).
PersonalDepositPage {
    objectName: "depositPage"
    property string currencyCode: "CNY"
    currency: currencyCode
}
