import { LifeBuoy } from "lucide-react";
import { useTranslation } from "react-i18next";
import { BrandBanner } from "../BrandBanner";
import { Modal } from "../Modal";
import { SupportForm } from "./SupportForm";

export function SupportDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const { t } = useTranslation();
  return (
    <Modal
      open={open}
      onOpenChange={onOpenChange}
      header={<BrandBanner icon={<LifeBuoy size={28} />} />}
      title={t("support.title")}
      description={t("support.description")}
      testId="support-dialog"
    >
      <SupportForm
        secondaryAction={
          <button type="button" className="button" onClick={() => onOpenChange(false)}>
            {t("support.cancel")}
          </button>
        }
      />
    </Modal>
  );
}
