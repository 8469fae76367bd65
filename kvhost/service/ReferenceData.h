#pragma once
// Reference data the windows fill their choices from: books, distributors, accounting
// subjects, dictionaries, system parameters and the database date.

#include <QString>

#include "AnswerTable.h"

class HostDatabase;
class OperatorDirectory;
class ParamText;

class ReferenceData {
public:
    ReferenceData(HostDatabase& db, OperatorDirectory& operators) : m_db(db), m_operators(operators) {}

    AnswerTable BookList(int operatorId, const ParamText& p);      // GetGLZT_MOM_List
    AnswerTable Distributors();                                     // Get_TAXss_List
    // Both refuse a book the operator has no rights entry for, as the settings list does.
    AnswerTable BookName(int operatorId, const ParamText& p);       // GetZTMC_List_Trade
    AnswerTable LeafSubjects(int operatorId, const ParamText& p);   // Account_KMList_Leaf
    AnswerTable SysParam(int operatorId, const ParamText& p);       // Get_Account_SysParam
    AnswerTable Dictionary(int operatorId, const ParamText& p);     // Get_Dictionary
    AnswerTable DatabaseDate();                                     // Get_DatabaseDate

    // The stored value of a system parameter, or fallback when there is none.
    QString ParamValue(int fundId, const QString& name, const QString& fallback);
    bool BookExists(int book);
    // The one refusal for a book that does not exist and a book the operator may not see.
    static QString BookNotFoundText(int book);
    QString DistributorName(const QString& code); // null QString when unknown
    // The subject's name when it is a leaf subject of the book on that side (1 debit, 2 credit)
    // for interest business (2005); a null QString otherwise.
    QString LeafSubjectName(int book, const QString& code, int side);
    // The name of an interest subject of the book, leaf or not; a null QString when unknown.
    QString SubjectName(int book, const QString& code);

private:
    void requireVisible(int operatorId, int book);

    HostDatabase& m_db;
    OperatorDirectory& m_operators;
};
