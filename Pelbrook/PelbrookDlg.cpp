// The media editor: layout per media type, typing filters, the rules of
// leaving a field, and the checks and the save order of OK.
#include "PelbrookDlg.h"

#include <algorithm>

#include "Pelbrook.h"

namespace {

// The gap or mark height of a new medium, and after a change of media type.
const double kSensorHeightMm = 3.0;
const double kSensorHeightInch = 0.12;
// A margin sum at most this much above its bound still passes.
const float kMarginSumTolerance = 0.000001f;
// Longest text of a number field, and the first name length refused.
const int kNumberTextMax = 7;
// The forms of the sheet sizes the UI plug-in registers.
const WCHAR kA4FormName[] = u"215.9 mm X 297 mm";
// Both form names are compared without regard to case against the typed name in CheckMediaName; a
// match is refused as an already registered name.
const WCHAR kLetterFormName[] = u"8.5\" X 11.69\"";

// The illustrations of one group of media types: the base picture and one
// per size or margin field (0: the field is not shown for the group).
struct PictureSet {
    // Resource ids of the pictures; a 0 makes ShowFieldPicture leave the current picture in place.
    UINT uBase, uWidth, uLength, uLeft, uRight, uTop, uBottom;
};
// Die-cut and marks groups have no top or bottom pictures, and their top and bottom controls are
// hidden by ApplyMediaTypeLayout.
const PictureSet kDieCutPictures = {IDB_DIECUT_BASE, IDB_DIECUT_WIDTH, IDB_DIECUT_LENGTH, IDB_DIECUT_LEFT,
                                    IDB_DIECUT_RIGHT, 0, 0};
const PictureSet kMarksPictures = {IDB_MARKS_BASE, IDB_MARKS_WIDTH, IDB_MARKS_LENGTH, IDB_MARKS_LEFT,
                                   IDB_MARKS_RIGHT, 0, 0};
const PictureSet kVariablePictures = {IDB_VARIABLE_BASE, IDB_VARIABLE_WIDTH, IDB_VARIABLE_LENGTH, IDB_VARIABLE_LEFT,
                                      IDB_VARIABLE_RIGHT, IDB_VARIABLE_TOP, IDB_VARIABLE_BOTTOM};
// Entry i pairs with m_hPictures[i]: OnInitDialog loads the bitmaps in this order and ShowPicture
// looks ids up here to find the handle.
const UINT kPictureIds[MEDIA_EDITOR_PICTURE_COUNT] = {
    IDB_DIECUT_BASE,    IDB_DIECUT_WIDTH,   IDB_DIECUT_LENGTH,   IDB_DIECUT_LEFT,   IDB_DIECUT_RIGHT,  IDB_MARKS_BASE,
    IDB_MARKS_WIDTH,    IDB_MARKS_LENGTH,   IDB_MARKS_LEFT,      IDB_MARKS_RIGHT,   IDB_VARIABLE_BASE, IDB_VARIABLE_WIDTH,
    IDB_VARIABLE_LENGTH, IDB_VARIABLE_LEFT, IDB_VARIABLE_RIGHT, IDB_VARIABLE_TOP, IDB_VARIABLE_BOTTOM,
};

// Fixed continuous shares the marks pictures; die-cut and a negative index (no selection) share
// the die-cut pictures, matching how ApplyMediaTypeLayout treats no selection.
const PictureSet& PicturesOfType(int nType)
{
    switch (nType) {
    case LABEL_MEDIA_TYPE_MARKS:
    case LABEL_MEDIA_TYPE_CONTINUOUS_FIXED: return kMarksPictures;
    case LABEL_MEDIA_TYPE_CONTINUOUS_VARIABLE: return kVariablePictures;
    default: return kDieCutPictures;  // die-cut, or nothing selected
    }
}

// Controls shown or hidden together by the media type.
const int kTopBottomControls[] = {IDC_LABEL_TOP, IDC_MARGIN_TOP, IDC_UNIT_TOP,
                                  IDC_LABEL_BOTTOM, IDC_MARGIN_BOTTOM, IDC_UNIT_BOTTOM};
const int kSensorControls[] = {IDC_SENSOR_GROUP, IDC_USE_PRINTER_SETTINGS};
const int kGapControls[] = {IDC_LABEL_GAP_HEIGHT, IDC_GAP_HEIGHT, IDC_UNIT_GAP_HEIGHT,
                            IDC_LABEL_GAP_OFFSET, IDC_GAP_OFFSET, IDC_UNIT_GAP_OFFSET};
const int kMarkControls[] = {IDC_LABEL_MARK_HEIGHT, IDC_MARK_HEIGHT, IDC_UNIT_MARK_HEIGHT,
                             IDC_LABEL_MARK_OFFSET, IDC_MARK_OFFSET, IDC_UNIT_MARK_OFFSET};
// The sensor fields with their labels and units, disabled together.
const int kSensorFields[] = {IDC_GAP_HEIGHT,       IDC_GAP_OFFSET,       IDC_MARK_HEIGHT,      IDC_MARK_OFFSET,
                             IDC_LABEL_GAP_HEIGHT, IDC_LABEL_GAP_OFFSET, IDC_LABEL_MARK_HEIGHT, IDC_LABEL_MARK_OFFSET,
                             IDC_UNIT_GAP_HEIGHT,  IDC_UNIT_GAP_OFFSET,  IDC_UNIT_MARK_HEIGHT,  IDC_UNIT_MARK_OFFSET};
const int kUnitLabels[] = {IDC_UNIT_WIDTH, IDC_UNIT_LENGTH, IDC_UNIT_LEFT, IDC_UNIT_RIGHT, IDC_UNIT_TOP,
                           IDC_UNIT_BOTTOM, IDC_UNIT_GAP_HEIGHT, IDC_UNIT_GAP_OFFSET, IDC_UNIT_MARK_HEIGHT,
                           IDC_UNIT_MARK_OFFSET};

template <size_t N> void ShowControls(CWnd* pDlg, const int (&ids)[N], bool bShow)
{
    // GetDlgItem can return null, so a control absent from the template is skipped.
    for (int nID : ids)
        if (CWnd* pWnd = pDlg->GetDlgItem(nID))
            pWnd->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

// A selection index as the stored code; no selection gives 255.
BYTE SelectionCode(const CComboBox& combo)
{
    const int nSel = combo.GetCurSel();
    // GetCurSel gives a negative value when nothing is selected, which is stored as 255.
    return nSel < 0 ? 255 : static_cast<BYTE>(nSel);
}

}  // namespace

CPelbrookDlg::CPelbrookDlg(const MediaManagerArgs& args, const MediaItem& item, CString* pRememberedName,
                           CWnd* pParent)
    : MediaDialog(IDD, pParent), m_Args(args), m_Item(item), m_pRememberedName(pRememberedName)
{
    // Must come before the new-medium defaults, which take the width and length from the loaded
    // minimums.
    LoadEditorLimits(m_Args, &m_Limits);
    if (m_Args.byEditMode == EDIT_MODE_NEW) {
        // A new medium starts as the smallest die-cut label of the model;
        // only its name is kept.
        const FLOAT fSensorHeight = static_cast<FLOAT>(IsInch() ? kSensorHeightInch : kSensorHeightMm);
        m_Item.byMediaType = LABEL_MEDIA_TYPE_DIE_CUT;
        m_Item.byMediaMethod = 0;
        m_Item.fMediaWidth = m_Limits.Limits.fMinWidth;
        m_Item.fMediaLength = m_Limits.Limits.fMinLength;
        m_Item.fMarginLeft = m_Item.fMarginRight = m_Item.fMarginTop = m_Item.fMarginBottom = 0.0f;
        // 1 means the sensor box starts checked (OnInitDialog checks it for any non-zero value),
        // which disables the sensor fields.
        m_Item.byMediaSensorSetting = 1;
        m_Item.fGapHeight = m_Item.fMarkHeight = fSensorHeight;
        m_Item.fGapOffset = m_Item.fMarkOffset = 0.0f;
    }
}

CPelbrookDlg::~CPelbrookDlg()
{
    // Bitmaps that failed to load are null and skipped; each handle is reset to null once deleted.
    for (HBITMAP& hPicture : m_hPictures)
        if (hPicture) {
            DeleteObject(hPicture);
            hPicture = nullptr;
        }
}

void CPelbrookDlg::DoDataExchange(CDataExchange* pDX)
{
    MediaDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MEDIA_NAME, m_editName);
    DDX_Control(pDX, IDC_PRINT_METHOD, m_comboMethod);
    DDX_Control(pDX, IDC_MEDIA_TYPE, m_comboType);
    DDX_Control(pDX, IDC_USE_PRINTER_SETTINGS, m_checkSensor);
    DDX_Control(pDX, IDC_PICTURE, m_picture);
}

BEGIN_MESSAGE_MAP(CPelbrookDlg, MediaDialog)
    ON_CBN_SELCHANGE(IDC_MEDIA_TYPE, &CPelbrookDlg::OnCbnSelchangeMediaType)
    ON_EN_KILLFOCUS(IDC_WIDTH, &CPelbrookDlg::OnEnKillfocusWidth)
    ON_EN_KILLFOCUS(IDC_LENGTH, &CPelbrookDlg::OnEnKillfocusLength)
    ON_EN_KILLFOCUS(IDC_MARGIN_LEFT, &CPelbrookDlg::OnEnKillfocusLeft)
    ON_EN_KILLFOCUS(IDC_MARGIN_RIGHT, &CPelbrookDlg::OnEnKillfocusRight)
    ON_EN_KILLFOCUS(IDC_MARGIN_TOP, &CPelbrookDlg::OnEnKillfocusTop)
    ON_EN_KILLFOCUS(IDC_MARGIN_BOTTOM, &CPelbrookDlg::OnEnKillfocusBottom)
    ON_EN_KILLFOCUS(IDC_GAP_HEIGHT, &CPelbrookDlg::OnEnKillfocusGapHeight)
    ON_EN_KILLFOCUS(IDC_GAP_OFFSET, &CPelbrookDlg::OnEnKillfocusGapOffset)
    ON_EN_KILLFOCUS(IDC_MARK_HEIGHT, &CPelbrookDlg::OnEnKillfocusMarkHeight)
    ON_EN_KILLFOCUS(IDC_MARK_OFFSET, &CPelbrookDlg::OnEnKillfocusMarkOffset)
    ON_EN_SETFOCUS(IDC_WIDTH, &CPelbrookDlg::OnEnSetfocusWidth)
    ON_EN_SETFOCUS(IDC_LENGTH, &CPelbrookDlg::OnEnSetfocusLength)
    ON_EN_SETFOCUS(IDC_MARGIN_LEFT, &CPelbrookDlg::OnEnSetfocusLeft)
    ON_EN_SETFOCUS(IDC_MARGIN_RIGHT, &CPelbrookDlg::OnEnSetfocusRight)
    ON_EN_SETFOCUS(IDC_MARGIN_TOP, &CPelbrookDlg::OnEnSetfocusTop)
    ON_EN_SETFOCUS(IDC_MARGIN_BOTTOM, &CPelbrookDlg::OnEnSetfocusBottom)
    ON_EN_SETFOCUS(IDC_GAP_HEIGHT, &CPelbrookDlg::OnEnSetfocusGapHeight)
    ON_EN_SETFOCUS(IDC_GAP_OFFSET, &CPelbrookDlg::OnEnSetfocusGapOffset)
    ON_EN_SETFOCUS(IDC_MARK_HEIGHT, &CPelbrookDlg::OnEnSetfocusMarkHeight)
    ON_EN_SETFOCUS(IDC_MARK_OFFSET, &CPelbrookDlg::OnEnSetfocusMarkOffset)
    ON_EN_CHANGE(IDC_WIDTH, &CPelbrookDlg::OnEnChangeWidth)
    ON_EN_CHANGE(IDC_LENGTH, &CPelbrookDlg::OnEnChangeLength)
    ON_EN_CHANGE(IDC_MARGIN_LEFT, &CPelbrookDlg::OnEnChangeLeft)
    ON_EN_CHANGE(IDC_MARGIN_RIGHT, &CPelbrookDlg::OnEnChangeRight)
    ON_EN_CHANGE(IDC_MARGIN_TOP, &CPelbrookDlg::OnEnChangeTop)
    ON_EN_CHANGE(IDC_MARGIN_BOTTOM, &CPelbrookDlg::OnEnChangeBottom)
    ON_EN_CHANGE(IDC_GAP_HEIGHT, &CPelbrookDlg::OnEnChangeGapHeight)
    ON_EN_CHANGE(IDC_GAP_OFFSET, &CPelbrookDlg::OnEnChangeGapOffset)
    ON_EN_CHANGE(IDC_MARK_HEIGHT, &CPelbrookDlg::OnEnChangeMarkHeight)
    ON_EN_CHANGE(IDC_MARK_OFFSET, &CPelbrookDlg::OnEnChangeMarkOffset)
    ON_EN_SETFOCUS(IDC_MEDIA_NAME, &CPelbrookDlg::OnEnSetfocusMediaName)
    ON_EN_CHANGE(IDC_MEDIA_NAME, &CPelbrookDlg::OnEnChangeMediaName)
    ON_BN_CLICKED(IDC_USE_PRINTER_SETTINGS, &CPelbrookDlg::OnBnClickedUseCurrentPrinterSettings)
    ON_BN_CLICKED(IDOK, &CPelbrookDlg::OnBnClickedOk)
END_MESSAGE_MAP()

// ---- numbers ---------------------------------------------------------------------------------------

double CPelbrookDlg::UnitStep() const { return IsInch() ? 0.04 : 1.0; }

CString CPelbrookDlg::ReadText(int nID) const
{
    CString strText;
    GetDlgItemText(nID, strText);
    // Every numeric read goes through FromLocaleDecimal, so _wtof and the typing filter see "."
    // whatever separator the user types.
    return FromLocaleDecimal(strText);
}

// _wtof gives 0 for empty or non-numeric text; callers that must tell empty apart test ReadText
// first.
double CPelbrookDlg::ReadValue(int nID) const { return _wtof(ReadText(nID)); }

void CPelbrookDlg::ShowValue(int nID, double dValue)
{
    CString strText;
    // A rounded negative zero shows as 0.
    strText.Format(IsInch() ? u"%.2lf" : u"%.1lf", dValue == 0.0 ? 0.0 : dValue);
    SetDlgItemText(nID, ToLocaleDecimal(strText));
}

// ---- start ---------------------------------------------------------------------------------------

BOOL CPelbrookDlg::OnInitDialog()
{
    // The base class runs first so that the DDX-attached controls exist before they are used
    // below.
    MediaDialog::OnInitDialog();

    // The illustrations come from the program itself, at the size of the
    // resource module's base picture when it has one.
    int cx = 0, cy = 0;
    // The base picture is loaded from the resource module only to read its size and is deleted at
    // once. Without it cx and cy stay 0, and LoadImageW then keeps each bitmap's own size.
    if (HANDLE hBase = LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDB_DIECUT_BASE), IMAGE_BITMAP, 0, 0, 0)) {
        BITMAP bm = {};
        if (GetObjectW(hBase, sizeof(bm), &bm)) {
            cx = bm.bmWidth;
            cy = bm.bmHeight;
        }
        DeleteObject(hBase);
    }
    // A picture that fails to load stays null; ShowPicture still hands that null handle to the
    // picture control.
    for (int i = 0; i < MEDIA_EDITOR_PICTURE_COUNT; ++i)
        m_hPictures[i] = static_cast<HBITMAP>(
            LoadImageW(theApp.m_hAppInstance, MAKEINTRESOURCEW(kPictureIds[i]), IMAGE_BITMAP, cx, cy, 0));

    CString strName = m_Item.strMediaName;
    if (m_Args.byEditMode == EDIT_MODE_NEW)
        strName.LoadString(IDS_NEW_MEDIA);
    SetWindowText(strName);
    // The starting name is no typing: a stored name of any length shows.
    m_strLastValidText = strName;
    m_editName.SetWindowText(strName);

    const UINT methods[] = {IDS_METHOD_CURRENT, IDS_METHOD_DIRECT_THERMAL, IDS_METHOD_THERMAL_TRANSFER};
    // Without thermal transfer only two entries exist, and a stored method of 2 then shows no
    // selection.
    const int cMethods = SupportsThermalTransfer(m_Args.strDriverName) ? 3 : 2;
    for (int i = 0; i < cMethods; ++i) {
        CString strEntry;
        strEntry.LoadString(methods[i]);
        m_comboMethod.AddString(strEntry);
    }
    // An out-of-range stored method gives -1, no selection, which SaveMedia stores as 255.
    m_comboMethod.SetCurSel(m_Item.byMediaMethod < cMethods ? m_Item.byMediaMethod : -1);
    // Relies on the type string ids being consecutive and in the order of the LABEL_MEDIA_TYPE
    // codes, since the selection index is compared with those codes.
    for (UINT nID = IDS_TYPE_DIE_CUT; nID <= IDS_TYPE_CONTINUOUS_VARIABLE; ++nID) {
        CString strEntry;
        strEntry.LoadString(nID);
        m_comboType.AddString(strEntry);
    }
    m_comboType.SetCurSel(m_Item.byMediaType <= LABEL_MEDIA_TYPE_CONTINUOUS_VARIABLE ? m_Item.byMediaType : -1);
    // Called after the selection is set, because the layout reads GetCurSel.
    ApplyMediaTypeLayout();

    m_checkSensor.SetCheck(m_Item.byMediaSensorSetting ? BST_CHECKED : BST_UNCHECKED);
    // After SetCheck, since the rule reads the box's state.
    ApplySensorRule();

    CString strUnit;
    strUnit.LoadString(IsInch() ? IDS_UNIT_INCH : IDS_UNIT_MM);
    for (int nID : kUnitLabels)
        SetDlgItemText(nID, strUnit);

    // A new medium's size and margins are left for the user to fill.
    if (m_Args.byEditMode != EDIT_MODE_NEW) {
        // The sensor fields below are filled in both modes, so a new medium shows its default
        // heights and offsets.
        ShowValue(IDC_WIDTH, m_Item.fMediaWidth);
        ShowValue(IDC_LENGTH, m_Item.fMediaLength);
        ShowValue(IDC_MARGIN_LEFT, m_Item.fMarginLeft);
        ShowValue(IDC_MARGIN_RIGHT, m_Item.fMarginRight);
        ShowValue(IDC_MARGIN_TOP, m_Item.fMarginTop);
        ShowValue(IDC_MARGIN_BOTTOM, m_Item.fMarginBottom);
    }
    ShowValue(IDC_GAP_HEIGHT, m_Item.fGapHeight);
    ShowValue(IDC_GAP_OFFSET, m_Item.fGapOffset);
    ShowValue(IDC_MARK_HEIGHT, m_Item.fMarkHeight);
    ShowValue(IDC_MARK_OFFSET, m_Item.fMarkOffset);
    return TRUE;
}

// ---- layout --------------------------------------------------------------------------------------

void CPelbrookDlg::ApplyMediaTypeLayout()
{
    const int nType = m_comboType.GetCurSel();
    // No selection is laid out as die-cut.
    const bool bDieCut = nType == LABEL_MEDIA_TYPE_DIE_CUT || nType < 0;
    if (CWnd* pMargins = GetDlgItem(IDC_LABEL_MARGINS))
        pMargins->ShowWindow(SW_SHOW);
    // Top and bottom margins show only for continuous variable; the sensor group shows for die-cut
    // and marks; gap fields only for die-cut, mark fields only for marks. Both continuous types
    // show neither gaps nor marks.
    ShowControls(this, kTopBottomControls, nType == LABEL_MEDIA_TYPE_CONTINUOUS_VARIABLE);
    ShowControls(this, kSensorControls, bDieCut || nType == LABEL_MEDIA_TYPE_MARKS);
    ShowControls(this, kGapControls, bDieCut);
    ShowControls(this, kMarkControls, nType == LABEL_MEDIA_TYPE_MARKS);
    ShowBasePicture();
}

void CPelbrookDlg::ApplySensorRule()
{
    // A checked box means the printer's own sensor settings: the sensor fields, labels and units
    // are disabled.
    const BOOL bEnable = m_checkSensor.GetCheck() != BST_CHECKED;
    for (int nID : kSensorFields)
        if (CWnd* pWnd = GetDlgItem(nID))
            pWnd->EnableWindow(bEnable);
}

void CPelbrookDlg::OnCbnSelchangeMediaType()
{
    const int nType = m_comboType.GetCurSel();
    const double dSensorHeight = IsInch() ? kSensorHeightInch : kSensorHeightMm;
    // A change of type resets the gap fields for die-cut or no selection and the mark fields for
    // marks; continuous types reset nothing. The values are written before the layout shows the
    // fields.
    if (nType == LABEL_MEDIA_TYPE_DIE_CUT || nType < 0) {
        ShowValue(IDC_GAP_HEIGHT, dSensorHeight);
        ShowValue(IDC_GAP_OFFSET, 0.0);
    } else if (nType == LABEL_MEDIA_TYPE_MARKS) {
        ShowValue(IDC_MARK_HEIGHT, dSensorHeight);
        ShowValue(IDC_MARK_OFFSET, 0.0);
    }
    ApplyMediaTypeLayout();
}

void CPelbrookDlg::OnBnClickedUseCurrentPrinterSettings() { ApplySensorRule(); }

void CPelbrookDlg::ShowPicture(UINT uPictureId)
{
    // An id not in kPictureIds leaves the picture unchanged.
    for (int i = 0; i < MEDIA_EDITOR_PICTURE_COUNT; ++i)
        if (kPictureIds[i] == uPictureId) {
            m_picture.SetBitmap(m_hPictures[i]);
            return;
        }
}

// The base picture of the selected group; each size or margin field shows it again when left.
void CPelbrookDlg::ShowBasePicture() { ShowPicture(PicturesOfType(m_comboType.GetCurSel()).uBase); }

void CPelbrookDlg::EnterSizeField(int nID)
{
    // The field's text is remembered before typing starts, so FilterNumber has a fallback from the
    // first keystroke.
    RememberText(nID);
    ShowFieldPicture(nID);
}

void CPelbrookDlg::ShowFieldPicture(int nID)
{
    const PictureSet& set = PicturesOfType(m_comboType.GetCurSel());
    UINT uPicture = 0;
    switch (nID) {
    case IDC_WIDTH: uPicture = set.uWidth; break;
    case IDC_LENGTH: uPicture = set.uLength; break;
    case IDC_MARGIN_LEFT: uPicture = set.uLeft; break;
    case IDC_MARGIN_RIGHT: uPicture = set.uRight; break;
    case IDC_MARGIN_TOP: uPicture = set.uTop; break;
    case IDC_MARGIN_BOTTOM: uPicture = set.uBottom; break;
    default: break;
    }
    // A 0 means the group has no picture for that field, and the picture shown stays.
    if (uPicture)
        ShowPicture(uPicture);
}

// ---- typing -------------------------------------------------------------------------------------

void CPelbrookDlg::FilterNumber(int nID)
{
    const CString strText = ReadText(nID);
    // Restoring the text below raises EN_CHANGE again; this equality ends that second pass.
    if (strText == m_strLastValidText)
        return;
    // At most seven characters: "1234.56" passes, "12345.67" is refused.
    bool bValid = strText.GetLength() <= kNumberTextMax;
    int cPoints = 0;
    for (int i = 0; bValid && i < strText.GetLength(); ++i) {
        const WCHAR ch = strText[i];
        // A second point is refused, as in "1.2.3". A minus passes only as the first character of
        // the gap offset, the one field whose limit allows negative values.
        if (ch == u'.')
            bValid = ++cPoints <= 1;
        else if (ch == u'-')
            bValid = nID == IDC_GAP_OFFSET && i == 0;
        else
            bValid = ch >= u'0' && ch <= u'9';
    }
    // Valid text becomes the new fallback; invalid text is replaced by the last valid text in the
    // user's separator.
    if (bValid)
        m_strLastValidText = strText;
    else
        SetDlgItemText(nID, ToLocaleDecimal(m_strLastValidText));
}

void CPelbrookDlg::OnEnChangeMediaName()
{
    // The name is kept as typed: a decimal separator in it is no number's.
    CString strText;
    m_editName.GetWindowText(strText);
    if (strText == m_strLastValidText)
        return;
    // A name cannot be typed longer than a form name a job can carry; a
    // longer stored name may be shortened or changed without growing.
    const bool bTooLong =
        strText.GetLength() > MEDIA_NAME_MAX_CHARS && strText.GetLength() > m_strLastValidText.GetLength();
    // A backslash is refused at any length, and the text goes back to the last accepted name.
    if (bTooLong || strText.Find(u'\\') >= 0)
        m_editName.SetWindowText(m_strLastValidText);
    else
        m_strLastValidText = strText;
}

void CPelbrookDlg::RememberText(int nID) { m_strLastValidText = ReadText(nID); }

void CPelbrookDlg::OnEnSetfocusMediaName()
{
    // The name is remembered on focus so that OnEnChangeMediaName has a fallback.
    m_editName.GetWindowText(m_strLastValidText);
    if (m_bFirstNameFocus) {
        // A start of -1 removes any selection; this happens only on the first focus of the name
        // field.
        m_editName.SetSel(-1, 0);
        m_bFirstNameFocus = false;
    }
}

void CPelbrookDlg::OnEnChangeWidth() { FilterNumber(IDC_WIDTH); }
void CPelbrookDlg::OnEnChangeLength() { FilterNumber(IDC_LENGTH); }
void CPelbrookDlg::OnEnChangeLeft() { FilterNumber(IDC_MARGIN_LEFT); }
void CPelbrookDlg::OnEnChangeRight() { FilterNumber(IDC_MARGIN_RIGHT); }
void CPelbrookDlg::OnEnChangeTop() { FilterNumber(IDC_MARGIN_TOP); }
void CPelbrookDlg::OnEnChangeBottom() { FilterNumber(IDC_MARGIN_BOTTOM); }
void CPelbrookDlg::OnEnChangeGapHeight() { FilterNumber(IDC_GAP_HEIGHT); }
void CPelbrookDlg::OnEnChangeGapOffset() { FilterNumber(IDC_GAP_OFFSET); }
void CPelbrookDlg::OnEnChangeMarkHeight() { FilterNumber(IDC_MARK_HEIGHT); }
void CPelbrookDlg::OnEnChangeMarkOffset() { FilterNumber(IDC_MARK_OFFSET); }

void CPelbrookDlg::OnEnSetfocusWidth() { EnterSizeField(IDC_WIDTH); }
void CPelbrookDlg::OnEnSetfocusLength() { EnterSizeField(IDC_LENGTH); }
void CPelbrookDlg::OnEnSetfocusLeft() { EnterSizeField(IDC_MARGIN_LEFT); }
void CPelbrookDlg::OnEnSetfocusRight() { EnterSizeField(IDC_MARGIN_RIGHT); }
void CPelbrookDlg::OnEnSetfocusTop() { EnterSizeField(IDC_MARGIN_TOP); }
void CPelbrookDlg::OnEnSetfocusBottom() { EnterSizeField(IDC_MARGIN_BOTTOM); }
// The sensor fields remember their text for the filter but change no picture.
void CPelbrookDlg::OnEnSetfocusGapHeight() { RememberText(IDC_GAP_HEIGHT); }
void CPelbrookDlg::OnEnSetfocusGapOffset() { RememberText(IDC_GAP_OFFSET); }
void CPelbrookDlg::OnEnSetfocusMarkHeight() { RememberText(IDC_MARK_HEIGHT); }
void CPelbrookDlg::OnEnSetfocusMarkOffset() { RememberText(IDC_MARK_OFFSET); }

// ---- leaving a field --------------------------------------------------------------------------------

void CPelbrookDlg::LimitWidth()
{
    // An empty field is left empty so that CheckRequiredFields can refuse it; ReadValue would read
    // it as 0.
    if (!ReadText(IDC_WIDTH).IsEmpty())
        ShowValue(IDC_WIDTH, LimitWidthValue(ReadValue(IDC_WIDTH), m_Limits.Limits, IsInch()));
}

void CPelbrookDlg::LimitLength()
{
    if (!ReadText(IDC_LENGTH).IsEmpty())
        ShowValue(IDC_LENGTH, LimitLengthValue(ReadValue(IDC_LENGTH), m_Limits.Limits, IsInch()));
}

void CPelbrookDlg::LimitTopOrBottom(int nID)
{
    // The bound is the length field as it stands now; in LimitEveryField the length is limited
    // first.
    if (!ReadText(nID).IsEmpty())
        ShowValue(nID, LimitTopOrBottomValue(ReadValue(nID), ReadValue(IDC_LENGTH), IsInch()));
}

void CPelbrookDlg::LimitSideMargin(int nID)
{
    // A reference to the member, so the least margin computed here is kept for CheckRequiredFields
    // and CheckMarginSums.
    double& dMinMargin = nID == IDC_MARGIN_LEFT ? m_dLeftMinMargin : m_dRightMinMargin;
    // Recomputed on every leave, even for an empty field, from the width as shown now. Width 110.5
    // mm with a print width of 104 gives 3.3.
    dMinMargin = MinimumSideMargin(ReadValue(IDC_WIDTH), m_Limits.Limits.fPrintWidth, IsInch());
    if (!ReadText(nID).IsEmpty())
        ShowValue(nID, LimitSideMarginValue(ReadValue(nID), ReadValue(IDC_WIDTH), dMinMargin, IsInch()));
}

// No empty test: an empty height reads as 0 and shows as 0.0 (or 0.00).
void CPelbrookDlg::LimitSensorHeight(int nID) { ShowValue(nID, LimitSensorHeightValue(ReadValue(nID), IsInch())); }

// An empty gap offset likewise becomes 0.
void CPelbrookDlg::LimitGapOffset() { ShowValue(IDC_GAP_OFFSET, LimitGapOffsetValue(ReadValue(IDC_GAP_OFFSET), IsInch())); }

void CPelbrookDlg::LimitMarkOffset()
{
    ShowValue(IDC_MARK_OFFSET, LimitMarkOffsetValue(ReadValue(IDC_MARK_OFFSET), IsInch()));
}

void CPelbrookDlg::OnEnKillfocusWidth()
{
    LimitWidth();
    // Leaving a size or margin field brings back the base picture that EnterSizeField replaced.
    ShowBasePicture();
}
void CPelbrookDlg::OnEnKillfocusLength()
{
    LimitLength();
    ShowBasePicture();
}
void CPelbrookDlg::OnEnKillfocusLeft()
{
    LimitSideMargin(IDC_MARGIN_LEFT);
    ShowBasePicture();
}
void CPelbrookDlg::OnEnKillfocusRight()
{
    LimitSideMargin(IDC_MARGIN_RIGHT);
    ShowBasePicture();
}
void CPelbrookDlg::OnEnKillfocusTop()
{
    LimitTopOrBottom(IDC_MARGIN_TOP);
    ShowBasePicture();
}
void CPelbrookDlg::OnEnKillfocusBottom()
{
    LimitTopOrBottom(IDC_MARGIN_BOTTOM);
    ShowBasePicture();
}
void CPelbrookDlg::OnEnKillfocusGapHeight() { LimitSensorHeight(IDC_GAP_HEIGHT); }
void CPelbrookDlg::OnEnKillfocusGapOffset() { LimitGapOffset(); }
void CPelbrookDlg::OnEnKillfocusMarkHeight() { LimitSensorHeight(IDC_MARK_HEIGHT); }
void CPelbrookDlg::OnEnKillfocusMarkOffset() { LimitMarkOffset(); }

// ---- OK -------------------------------------------------------------------------------------------

void CPelbrookDlg::ShowError(UINT nID) { AfxMessageBox(nID, MB_OK | MB_ICONERROR); }

CString CPelbrookDlg::FieldName(UINT nFirst, UINT nSecond) const
{
    CString strFirst, strSecond, strName;
    strFirst.LoadString(nFirst);
    if (!nSecond)
        return strFirst;
    strSecond.LoadString(nSecond);
    // Two names are joined as "first + second" for the margin-sum messages.
    strName.Format(u"%s + %s", strFirst.GetString(), strSecond.GetString());
    return strName;
}

void CPelbrookDlg::ShowInvalidValue(const CString& strField, double dLower, double dUpper)
{
    CString strLower, strUpper, strFormat, strText;
    LPCWSTR pszBound = IsInch() ? u"%.2f" : u"%.1f";
    strLower.Format(pszBound, dLower);
    strUpper.Format(pszBound, dUpper);
    strFormat.LoadString(IDS_INVALID_VALUE);
    // The field name is passed twice; wherever the result holds the name twice in a row, the next
    // line collapses it to one.
    strText.Format(strFormat, strField.GetString(), strField.GetString(), strLower.GetString(), strUpper.GetString());
    strText.Replace(strField + strField, strField);
    AfxMessageBox(strText, MB_OK | MB_ICONERROR);
}

void CPelbrookDlg::OnBnClickedOk()
{
    // Only a successful save closes the dialog; otherwise it stays open with the fields as
    // limited.
    if (SaveMedia())
        EndDialog(IDOK);
}

bool CPelbrookDlg::SaveMedia()
{
    CString strName;
    m_editName.GetWindowText(strName);
    // The name is checked before any field is limited or changed.
    if (!CheckMediaName(strName))
        return false;

    const BYTE byMethod = SelectionCode(m_comboMethod);
    const BYTE byType = SelectionCode(m_comboType);
    // Rewrites every field to its limited, rounded value, so the values read next are the ones
    // shown.
    LimitEveryField();

    const double dStep = UnitStep();
    const double dWidth = ReadValue(IDC_WIDTH);
    const double dLength = ReadValue(IDC_LENGTH);
    // Top and bottom are checked only when shown, that is for continuous variable.
    const bool bTopBottom = GetDlgItem(IDC_MARGIN_TOP)->IsWindowVisible();
    if (!CheckRequiredFields(dStep, dWidth, dLength, bTopBottom))
        return false;

    // Hidden fields are read and stored too, e.g. the mark fields of a die-cut medium.
    MediaItem item;
    item.strMediaName = strName;
    item.byMediaType = byType;
    item.byMediaMethod = byMethod;
    item.fMediaWidth = static_cast<FLOAT>(dWidth);
    item.fMediaLength = static_cast<FLOAT>(dLength);
    item.fMarginRight = static_cast<FLOAT>(ReadValue(IDC_MARGIN_RIGHT));
    item.fMarginLeft = static_cast<FLOAT>(ReadValue(IDC_MARGIN_LEFT));
    item.fMarginTop = static_cast<FLOAT>(ReadValue(IDC_MARGIN_TOP));
    item.fMarginBottom = static_cast<FLOAT>(ReadValue(IDC_MARGIN_BOTTOM));
    item.byMediaSensorSetting = m_checkSensor.GetCheck() == BST_CHECKED ? 1 : 0;
    item.fGapHeight = static_cast<FLOAT>(ReadValue(IDC_GAP_HEIGHT));
    item.fGapOffset = static_cast<FLOAT>(ReadValue(IDC_GAP_OFFSET));
    item.fMarkHeight = static_cast<FLOAT>(ReadValue(IDC_MARK_HEIGHT));
    item.fMarkOffset = static_cast<FLOAT>(ReadValue(IDC_MARK_OFFSET));
    // The sums are checked in the run's unit, before any conversion.
    if (!CheckMarginSums(item, static_cast<FLOAT>(dStep), bTopBottom))
        return false;
    // Only inch runs convert; millimetre values are stored as read.
    if (IsInch())
        ToStoredMillimetres(&item);
    return StoreMedia(strName, item);
}

bool CPelbrookDlg::RefuseRegisteredName(const CString& strName)
{
    CString strFormat, strText;
    strFormat.LoadString(IDS_NAME_REGISTERED);
    // The name is cut to MAX_PATH - 1 characters for the message.
    strText.Format(strFormat, strName.Left(MAX_PATH - 1).GetString());
    AfxMessageBox(strText, MB_OK | MB_ICONERROR);
    return false;
}

bool CPelbrookDlg::CheckMediaName(const CString& strName)
{
    if (strName.IsEmpty()) {
        ShowError(IDS_TYPE_MEDIA_NAME);
        return false;
    }
    CString strUpper = strName;
    // The uppercase copy is checked against built-in names, the name as typed against built-in
    // display names.
    strUpper.MakeUpper();
    if (IsBuiltInMediaName(strUpper) || IsBuiltInMediaDisplayName(strName)) {
        ShowError(IDS_NAME_EXISTS);
        return false;
    }
    if (strName.CompareNoCase(kA4FormName) == 0 || strName.CompareNoCase(kLetterFormName) == 0)
        return RefuseRegisteredName(strName);
    // A longer name (one stored before, now edited) could be saved but
    // never printed: a job's settings cut it.
    if (!IsPrintableMediaName(strName)) {
        CString strFormat, strText;
        strFormat.LoadString(IDS_NAME_TOO_LONG);
        strText.Format(strFormat, static_cast<int>(MEDIA_NAME_MAX_CHARS));
        AfxMessageBox(strText, MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

void CPelbrookDlg::LimitEveryField()
{
    LimitWidth();
    LimitLength();
    // Width and length are limited first, so the margins are bounded by the limited sizes and the
    // side minimums come from the limited width.
    LimitTopOrBottom(IDC_MARGIN_BOTTOM);
    LimitTopOrBottom(IDC_MARGIN_TOP);
    LimitSideMargin(IDC_MARGIN_LEFT);
    LimitSideMargin(IDC_MARGIN_RIGHT);
    LimitSensorHeight(IDC_GAP_HEIGHT);
    LimitGapOffset();
    LimitSensorHeight(IDC_MARK_HEIGHT);
    LimitMarkOffset();
}

bool CPelbrookDlg::CheckRequiredFields(double dStep, double dWidth, double dLength, bool bTopBottom)
{
    // The bounds in each message: width and length from the model limits; side margins from the
    // least margins LimitEveryField just computed and the width less one step; top and bottom from
    // 0 to the length less one step.
    const ModelLimits& l = m_Limits.Limits;
    // An empty size or margin field is refused with its bounds.
    const struct {
        int nID;
        UINT nField;
        double dLower, dUpper;
        bool bChecked;
    } required[] = {
        {IDC_WIDTH, IDS_FIELD_WIDTH, l.fMinWidth, l.fMaxWidth, true},
        {IDC_LENGTH, IDS_FIELD_LENGTH, l.fMinLength, l.fMaxLength, true},
        {IDC_MARGIN_LEFT, IDS_FIELD_LEFT, m_dLeftMinMargin, dWidth - dStep, true},
        {IDC_MARGIN_RIGHT, IDS_FIELD_RIGHT, m_dRightMinMargin, dWidth - dStep, true},
        {IDC_MARGIN_TOP, IDS_FIELD_TOP, 0.0, dLength - dStep, bTopBottom},
        {IDC_MARGIN_BOTTOM, IDS_FIELD_BOTTOM, 0.0, dLength - dStep, bTopBottom},
    };
    // Only emptiness is tested here, ranges having been applied; the first empty field in this
    // order is reported and the check stops.
    for (const auto& r : required)
        if (r.bChecked && ReadText(r.nID).IsEmpty()) {
            ShowInvalidValue(FieldName(r.nField), r.dLower, r.dUpper);
            return false;
        }
    return true;
}

bool CPelbrookDlg::CheckMarginSums(const MediaItem& item, FLOAT fStep, bool bTopBottom)
{
    const FLOAT fSides = item.fMarginLeft + item.fMarginRight;
    // The tolerance absorbs float error. Width 100 mm, step 1: 49.5 + 49.5 = 99 passes, 49.6 +
    // 49.5 = 99.1 fails. The message's lower bound is the sum of the least margins.
    if (fSides < 0.0f || fSides - (item.fMediaWidth - fStep) >= kMarginSumTolerance) {
        ShowInvalidValue(FieldName(IDS_FIELD_LEFT, IDS_FIELD_RIGHT), m_dLeftMinMargin + m_dRightMinMargin,
                         item.fMediaWidth - fStep);
        return false;
    }
    const FLOAT fEnds = item.fMarginTop + item.fMarginBottom;
    // The end margins are checked only when their fields are shown.
    if (bTopBottom && (fEnds < 0.0f || fEnds - (item.fMediaLength - fStep) >= kMarginSumTolerance)) {
        ShowInvalidValue(FieldName(IDS_FIELD_TOP, IDS_FIELD_BOTTOM), 0.0, item.fMediaLength - fStep);
        return false;
    }
    return true;
}

void CPelbrookDlg::ToStoredMillimetres(MediaItem* pItem)
{
    // The store and the forms hold millimetres; the size stays within the
    // model's millimetre limits.  A value that still shows what the stored
    // medium shows keeps its stored millimetres, so that saving an
    // unchanged medium never moves it through the inch rounding.
    MediaItem stored;
    bool bStored = false;
    // Only an edit reads the stored record; a new medium converts every value.
    if (m_Args.byEditMode == EDIT_MODE_EDIT) {
        CString strKey;
        FindMediaFormsKey(m_Args.strDriverName, m_Item.strMediaName, strKey);
        bStored = ReadMediaRecord(strKey, m_Args.strDriverName, m_Item.strMediaName, MEDIA_MANAGER_UNIT_MM, stored);
    }
    auto toMm = [&](FLOAT fInches, FLOAT fStoredMm) {
        // When no record was read, stored's values are never consulted, since bStored is tested
        // first.
        return bStored && KeepsStoredMillimetres(fInches, fStoredMm) ? fStoredMm : InchesToMillimetres(fInches);
    };
    EditorLimits mm = {};
    LoadModelLimits(MEDIA_MANAGER_UNIT_MM, m_Args.byModelIndex, &mm);
    MediaItem& item = *pItem;
    // The width stays between the model's millimetre minimum and fReferenceMaxWidth, the widest
    // medium in millimetres with the tear rule; the length stays between the table's millimetre
    // minimum and maximum.
    item.fMediaWidth = std::max(std::min(toMm(item.fMediaWidth, stored.fMediaWidth), m_Limits.fReferenceMaxWidth),
                                mm.Limits.fMinWidth);
    item.fMediaLength = std::max(std::min(toMm(item.fMediaLength, stored.fMediaLength), mm.Limits.fMaxLength),
                                 mm.Limits.fMinLength);
    // The margins, heights and offsets are converted with no millimetre limits.
    const std::pair<FLOAT*, FLOAT> rest[] = {
        {&item.fMarginRight, stored.fMarginRight}, {&item.fMarginLeft, stored.fMarginLeft},
        {&item.fMarginTop, stored.fMarginTop},     {&item.fMarginBottom, stored.fMarginBottom},
        {&item.fGapHeight, stored.fGapHeight},     {&item.fGapOffset, stored.fGapOffset},
        {&item.fMarkHeight, stored.fMarkHeight},   {&item.fMarkOffset, stored.fMarkOffset}};
    for (const auto& field : rest)
        *field.first = toMm(*field.first, field.second);
}

bool CPelbrookDlg::StoreMedia(const CString& strName, const MediaItem& item)
{
    bool bFormExists = false;
    // When the printer cannot be opened for forms, the form is taken as absent.
    if (HANDLE hPrinter = OpenPrinterForForms(m_Args.strPrinterName)) {
        bFormExists = SpoolerFormExists(hPrinter, strName) != FALSE;
        ClosePrinter(hPrinter);
    }
    // A store that cannot be read is not taken for one without the medium.
    BOOL bUnreadable = FALSE;
    const bool bMediaExists = MediaExists(m_Args.strDriverName, strName, &bUnreadable) != FALSE;
    if (bUnreadable) {
        ShowError(IDS_STORE_UNREADABLE);
        return false;
    }
    const bool bEdit = m_Args.byEditMode == EDIT_MODE_EDIT;
    const bool bRenamed = bEdit && strName.CompareNoCase(m_Item.strMediaName) != 0;
    // A new medium, or an edit that renames, may not take a name already stored. An edit that
    // keeps its name, or only changes its case, overwrites its own record.
    if ((!bEdit || bRenamed) && bMediaExists)
        return RefuseRegisteredName(strName);
    // A form of that name with no stored medium is overwritten only after the user agrees;
    // cancelling changes nothing.
    if (!bMediaExists && bFormExists && AfxMessageBox(IDS_OVERWRITE_FORM, MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return false;
    // The stored medium as it was, to give its form back when the new one
    // cannot be stored.
    MediaItem previous;
    bool bPrevious = false;
    if (bEdit) {
        CString strKey;
        FindMediaFormsKey(m_Args.strDriverName, m_Item.strMediaName, strKey);
        // The previous record is read in millimetres, the unit the forms take.
        bPrevious = ReadMediaRecord(strKey, m_Args.strDriverName, m_Item.strMediaName, MEDIA_MANAGER_UNIT_MM, previous);
    }

    // The new form first: a medium renamed is never left without one.
    if (!AddOrSetSpoolerForm(m_Args.strPrinterName, strName, item)) {
        ShowError(IDS_CANNOT_OVERWRITE);
        return false;
    }
    // An edit replaces the old record by the new one on every printer in one
    // transaction: killed anywhere, every printer has the old medium or the
    // new one.
    const bool bStored = bEdit ? ReplaceMediaOnAllPrinters(m_Item.strMediaName, item, m_Args.strDriverName)
                               : WriteMediaOnAllPrinters(item, m_Args.strDriverName);
    // A form that did not exist before is deleted. An existing form is set back only for an edit
    // that kept its name and whose record was read; in other cases it keeps the new size.
    if (!bStored) {
        // Nothing was stored: the forms are put back as they were, so that no
        // form stands for a medium the store does not hold.
        if (!bFormExists)
            DeleteSpoolerForm(m_Args.strPrinterName, strName);
        else if (bPrevious && !bRenamed)
            AddOrSetSpoolerForm(m_Args.strPrinterName, strName, previous);
        ShowError(IDS_SAVE_FAILED);
        return false;
    }
    // The old name's form is deleted only after the store holds the renamed medium.
    if (bRenamed)
        DeleteSpoolerForm(m_Args.strPrinterName, m_Item.strMediaName);
    // The caller's remembered name changes only on success.
    if (m_pRememberedName)
        *m_pRememberedName = strName;
    return true;
}
