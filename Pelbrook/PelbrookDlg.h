// The media editor: the modal dialog in which a medium is created (New) or
// changed (Edit).  It shows the fields the media type uses, keeps every
// number within the model's limits while the user types and leaves a field,
// and on OK checks the whole medium and saves it as a spooler form on the
// run's printer and in the store of every printer of the driver.
#pragma once

#include "CommandLine.h"
#include "MediaDialog.h"
#include "MediaItem.h"
#include "ModelRules.h"

// The number of illustrations the editor loads.
#define MEDIA_EDITOR_PICTURE_COUNT 17

class CPelbrookDlg : public MediaDialog {
public:
    // Edits a copy of the item (the medium selected in the list, in the
    // run's unit).  A save puts the medium's name into *pRememberedName.
    CPelbrookDlg(const MediaManagerArgs& args, const MediaItem& item, CString* pRememberedName,
                 CWnd* pParent = nullptr);
    ~CPelbrookDlg() override;

    enum { IDD = IDD_MEDIA_EDITOR };

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnCbnSelchangeMediaType();
    afx_msg void OnEnKillfocusWidth();
    afx_msg void OnEnKillfocusLength();
    afx_msg void OnEnKillfocusLeft();
    afx_msg void OnEnKillfocusRight();
    afx_msg void OnEnKillfocusTop();
    afx_msg void OnEnKillfocusBottom();
    afx_msg void OnEnKillfocusGapHeight();
    afx_msg void OnEnKillfocusGapOffset();
    afx_msg void OnEnKillfocusMarkHeight();
    afx_msg void OnEnKillfocusMarkOffset();
    afx_msg void OnEnSetfocusWidth();
    afx_msg void OnEnSetfocusLength();
    afx_msg void OnEnSetfocusLeft();
    afx_msg void OnEnSetfocusRight();
    afx_msg void OnEnSetfocusTop();
    afx_msg void OnEnSetfocusBottom();
    afx_msg void OnEnSetfocusGapHeight();
    afx_msg void OnEnSetfocusGapOffset();
    afx_msg void OnEnSetfocusMarkHeight();
    afx_msg void OnEnSetfocusMarkOffset();
    afx_msg void OnEnChangeWidth();
    afx_msg void OnEnChangeLength();
    afx_msg void OnEnChangeLeft();
    afx_msg void OnEnChangeRight();
    afx_msg void OnEnChangeTop();
    afx_msg void OnEnChangeBottom();
    afx_msg void OnEnChangeGapHeight();
    afx_msg void OnEnChangeGapOffset();
    afx_msg void OnEnChangeMarkHeight();
    afx_msg void OnEnChangeMarkOffset();
    afx_msg void OnEnSetfocusMediaName();
    afx_msg void OnEnChangeMediaName();
    afx_msg void OnBnClickedUseCurrentPrinterSettings();
    afx_msg void OnBnClickedOk();

private:
    bool IsInch() const { return m_Args.byUnit == MEDIA_MANAGER_UNIT_INCH; }
    // 1 mm or 0.04 in: what a margin leaves of the label at least.
    double UnitStep() const;

    // The field's text with the decimal separator turned into a point.
    CString ReadText(int nID) const;
    // The field's number (its leading number; an empty text reads 0).
    double ReadValue(int nID) const;
    // Shows the number in the unit's format with the user's separator.
    void ShowValue(int nID, double dValue);

    // The fields of the selected media type, and its base illustration.
    void ApplyMediaTypeLayout();
    // The sensor fields are disabled while the printer's own settings are
    // used; their values stay.
    void ApplySensorRule();

    // Keeps what is typed into a number field a number of at most seven
    // characters, or puts the last accepted text back.
    void FilterNumber(int nID);
    // Remembers the text a field has when it gets the focus.
    void RememberText(int nID);
    // The illustration of a size or margin field for the selected type.
    void ShowFieldPicture(int nID);
    void ShowBasePicture();
    // A size or margin field got the focus: its text is remembered and its
    // illustration shown.
    void EnterSizeField(int nID);
    void ShowPicture(UINT uPictureId);

    // The rules applied when a field is left.
    void LimitWidth();
    void LimitLength();
    void LimitTopOrBottom(int nID);
    void LimitSideMargin(int nID);
    void LimitSensorHeight(int nID);
    void LimitGapOffset();
    void LimitMarkOffset();

    // The refusal of a field's value: string 108 with its name and bounds.
    void ShowInvalidValue(const CString& strField, double dLower, double dUpper);
    CString FieldName(UINT nFirst, UINT nSecond = 0) const;
    void ShowError(UINT nID);
    // The checks and the writes of OK; false when a check refused.
    bool SaveMedia();
    // Its steps: the name, every field as it would be after leaving it, the
    // empty fields and the margin sums, the inch values in millimetres,
    // then the form and the media store.
    bool CheckMediaName(const CString& strName);
    bool RefuseRegisteredName(const CString& strName);
    void LimitEveryField();
    bool CheckRequiredFields(double dStep, double dWidth, double dLength, bool bTopBottom);
    bool CheckMarginSums(const MediaItem& item, FLOAT fStep, bool bTopBottom);
    void ToStoredMillimetres(MediaItem* pItem);
    bool StoreMedia(const CString& strName, const MediaItem& item);

    MediaManagerArgs m_Args;
    EditorLimits m_Limits = {};
    MediaItem m_Item;
    CString* m_pRememberedName;
    CString m_strLastValidText;
    bool m_bFirstNameFocus = true;
    double m_dLeftMinMargin = 0.0;
    double m_dRightMinMargin = 0.0;
    HBITMAP m_hPictures[MEDIA_EDITOR_PICTURE_COUNT] = {};

    CEdit m_editName;
    CComboBox m_comboMethod;
    CComboBox m_comboType;
    CButton m_checkSensor;
    CStatic m_picture;

    DECLARE_MESSAGE_MAP()
};
