-- A question answered yes or no, opened with DisplayDialog: gDialogTable.title and
-- gDialogTable.body are string-table labels, gDialogTable.bodyargs (optional) the texts for the
-- body's %1% to %5%, gDialogTable.name names the dialog's modal window ("quit_dialog" for the
-- quit question). It returns 'yes' or 'no'; Enter answers yes, Esc no.
ReadFile("scripts/common.lua")
MakeDialog(PanelDialog{ name = gDialogTable.name, title = gDialogTable.title,
                        body = gDialogTable.body, bodyargs = gDialogTable.bodyargs,
                        buttons = { { name = "yes", label = "yes", default = true },
                                    { name = "no", label = "no", cancel = true } } })
